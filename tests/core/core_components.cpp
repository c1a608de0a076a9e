/*
 * Holds the event log shared by the probes and the test subsystems, and names to the type registry
 * the members of the test components it may reach. Probes append "label.Hook" lines from their
 * hooks, and tests read the whole list or filter it by hook. The log outlives a single test, so
 * fixtures clear it before they compare anything.
 */
#include "tests/core/core_components.h"

namespace coretest {

std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

std::vector<std::string> Of(const std::string& hook) {
  std::vector<std::string> out;
  // The dot is part of the match, so Of("Frame") takes "a.Frame" but not "a.FirstFrame".
  const std::string suffix = "." + hook;
  for (const std::string& e : Events())
    if (e.size() > suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(e.substr(0, e.size() - suffix.size()));
  return out;
}

void CoreProbe::Reflect(host::TypeBuilder<CoreProbe>& t) {
  t.Field("label", &CoreProbe::label)
      .Field("frames", &CoreProbe::frames)
      .Method("Bump", &CoreProbe::Bump)
      .Property("Frames", &CoreProbe::Frames);
}
HOST_REGISTER_COMPONENT(CoreProbe)

void CoreFrameCounter::Reflect(host::TypeBuilder<CoreFrameCounter>& t) { t.Field("frames", &CoreFrameCounter::frames); }
HOST_REGISTER_COMPONENT(CoreFrameCounter)

void Link::Reflect(host::TypeBuilder<Link>& t) {
  // Link is no component and has no registration of its own; it is reached through the fields
  // "link" and "links" of CoreAllKinds.
  t.Field("Name", &Link::name).Field("Target", &Link::target).Field("CoreProbe", &Link::probe).Field("Weights", &Link::weights);
}

void CoreAllKinds::Reflect(host::TypeBuilder<CoreAllKinds>& t) {
  t.Field("flag", &CoreAllKinds::flag)
      .Field("count", &CoreAllKinds::count)
      .Field("ratio", &CoreAllKinds::ratio)
      .Field("text", &CoreAllKinds::text)
      .Field("size", &CoreAllKinds::size)
      .Field("offset", &CoreAllKinds::offset)
      .Field("plane", &CoreAllKinds::plane)
      .Field("tint", &CoreAllKinds::tint)
      .Field("turn", &CoreAllKinds::turn)
      .Field("mood", &CoreAllKinds::mood)
      .Field("picture", &CoreAllKinds::picture)
      .Field("object", &CoreAllKinds::object)
      .Field("probe", &CoreAllKinds::probe)
      .Field("numbers", &CoreAllKinds::numbers)
      .Field("objects", &CoreAllKinds::objects)
      .Field("link", &CoreAllKinds::link)
      .Field("links", &CoreAllKinds::links);
}
HOST_REGISTER_COMPONENT(CoreAllKinds)

}  // namespace coretest
