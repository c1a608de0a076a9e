/*
 * Turns the problem reported by the engine's store into a notice text and draws that text as quads
 * on request. Follow caches the store and rebuilds the text when the problem or the retrying state
 * changes. AfterFrameHooks runs it each frame, counts the time that values stay unsaved and asks
 * the store to retry. AppendQuads works from the text last built.
 */
#include "engine/ui/store_notice.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/store/store_status.h"
#include "engine/ui/atlas.h"

namespace engine::ui {

namespace {

constexpr const char* kHeading = "PROGRESS IS NOT BEING SAVED";

// One line of text from the atlas's glyphs, its left end at x and its middle at y.
void AppendLine(const Atlas& atlas, std::string_view text, float x, float y, float pixelHeight, host::Color color,
                std::vector<UiQuad>& out) {
  // Ascent plus descent fills pixelHeight. With ascent 30, descent 10, height 20 and y = 100, k is
  // 0.5 and the baseline lies at 100 + 10 - 15 = 95.
  const float k = pixelHeight / (atlas.Ascent() + atlas.Descent());
  const float baseline = y + pixelHeight * 0.5f - atlas.Ascent() * k;
  float pen = x;
  for (char c : text) {
    const Glyph& g = atlas.GlyphOf(c);
    if (g.width > 0 && g.height > 0) {
      UiQuad q;
      q.x0 = pen + g.xoff * k;
      q.x1 = q.x0 + g.width * k;
      q.y1 = baseline - g.yoff * k;
      q.y0 = q.y1 - g.height * k;
      q.u0 = g.rect.u0;
      q.v0 = g.rect.v0;
      q.u1 = g.rect.u1;
      q.v1 = g.rect.v1;
      q.color = color;
      out.push_back(q);
    }
    pen += g.advance * k;
  }
}

}  // namespace

void StoreNotice::Attach(Scene& /*scene*/) {
  // An instance that the current engine does not hold keeps engine_ null, and Follow and
  // AfterFrameHooks then return at once.
  if (!Engine::HasCurrent() || Engine::Current().Find<StoreNotice>() != this) return;
  engine_ = &Engine::Current();
  Follow();
}

void StoreNotice::Follow() {
  if (!engine_) return;
  // The store is looked at again only when the engine was given another one.
  const host::KeyValueStore* store = &engine_->Store();
  if (store != store_) {
    store_ = store;
    // A store that does not implement StoreStatus gives null here, which means no notice and no
    // retries.
    status_ = dynamic_cast<StoreStatus*>(&engine_->Store());
  }
  const bool retrying = status_ && status_->UnsavedValues() > 0;
  const std::string* problem = status_ ? &status_->Problem() : nullptr;
  if (!problem || problem->empty()) {
    // Forgetting the problem makes the same one count as new when it returns, so its text is built
    // again.
    problem_.clear();
    text_.clear();
    return;
  }
  if (*problem == problem_ && retrying == retrying_) return;
  problem_ = *problem;
  retrying_ = retrying;
  std::string why = problem_;
  // The problem is not empty here, so why[0] exists. The cast keeps toupper defined for bytes
  // above 127.
  why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
  text_ = std::string(kHeading) + "\n" + why + "." + (retrying ? "\nThe game keeps trying." : "");
}

void StoreNotice::AfterFrameHooks(Scene& /*scene*/, float /*dt*/) {
  if (!engine_) return;
  Follow();
  if (!status_ || status_->UnsavedValues() == 0) {
    sinceRetry_ = 0;
    return;
  }
  // Real time, not game time: a paused game still retries.
  sinceRetry_ += engine_->UnscaledDelta();
  if (sinceRetry_ < kRetrySeconds) return;
  sinceRetry_ = 0;
  status_->Retry();
  // Looks again at once, so a retry that ends the problem takes the notice away in this same
  // frame.
  Follow();
}

void StoreNotice::AppendQuads(int screenWidth, int screenHeight, std::vector<UiQuad>& out) const {
  const Atlas& atlas = Atlas::Get();
  if (text_.empty() || !atlas.HasFont()) return;
  const float scale = UiScale(screenWidth, screenHeight);
  // The heading large, the rest smaller; a line too wide for a phone held upright shrinks.
  constexpr int kMaxLines = 4;
  std::string_view lines[kMaxLines];
  float heights[kMaxLines];
  int count = 0;
  const float room = static_cast<float>(screenWidth) * 0.9f;
  float widest = 0, total = 0;
  for (size_t start = 0; start <= text_.size() && count < kMaxLines; ++count) {
    size_t end = text_.find('\n', start);
    if (end == std::string::npos) end = text_.size();
    lines[count] = std::string_view(text_).substr(start, end - start);
    heights[count] = (count == 0 ? 34.0f : 26.0f) * scale;
    const float w = atlas.MeasureWidth(lines[count], heights[count]);
    // With a screen 400 wide, room is 360; a line measuring 450 has its height cut to 0.8 of what
    // it was and is then measured again for the band's width.
    if (w > room) heights[count] *= room / w;
    widest = std::max(widest, atlas.MeasureWidth(lines[count], heights[count]));
    total += heights[count];
    start = end + 1;
  }
  const float pad = 12.0f * scale;
  const float cx = static_cast<float>(screenWidth) * 0.5f;
  const float top = static_cast<float>(screenHeight) - 190.0f * scale;  // below the HUD's counters and goal line
  const AtlasRect& white = atlas.White().rect;
  // The band goes in before the letters, so they come later in the list and lie over it.
  out.push_back({cx - widest * 0.5f - pad, top - total - pad * 2, cx + widest * 0.5f + pad, top, white.u0, white.v0,
                 white.u1, white.v1, host::Color{0.55f, 0.08f, 0.06f, 0.92f}});
  float y = top - pad;
  for (int i = 0; i < count; ++i) {
    const float w = atlas.MeasureWidth(lines[i], heights[i]);
    AppendLine(atlas, lines[i], cx - w * 0.5f, y - heights[i] * 0.5f, heights[i], host::Color{1, 1, 1, 1}, out);
    y -= heights[i];
  }
}

ENGINE_REGISTER_SUBSYSTEM(45, StoreNotice)

}  // namespace engine::ui
