/*
 * Describes the probe types to the host's reflection, pairing the names used in scene text with
 * C++ members, and registers the components so that a scene can ask for them by type name. A
 * scene's "_target" or "_speed" is matched against the strings given here, so renaming a member
 * leaves scenes working as long as its string stays.
 */
#include "probe_components.h"

namespace scenetest {

void LoaderMarker::Reflect(host::TypeBuilder<LoaderMarker>& t) { t.Field("_value", &LoaderMarker::_value); }
void LoaderOtherMarker::Reflect(host::TypeBuilder<LoaderOtherMarker>& t) {
  t.Field("_value", &LoaderOtherMarker::_value);
}

// Not a component, so it has no registration below; it is reached through the _side and _sides
// fields of LoaderProbe.
void ProbeSide::Reflect(host::TypeBuilder<ProbeSide>& t) {
  t.Field("Neighbor", &ProbeSide::Neighbor)
      .Field("Open", &ProbeSide::Open)
      .Field("Weight", &ProbeSide::Weight)
      .Field("Marks", &ProbeSide::Marks);
}

// A member left out here still compiles but stays unknown to the reflection, so a new field in the
// class needs a line here too. Bump, Rename and Doubled are entered as methods and a property,
// apart from the stored fields.
void LoaderProbe::Reflect(host::TypeBuilder<LoaderProbe>& t) {
  t.Field("_flag", &LoaderProbe::_flag)
      .Field("_count", &LoaderProbe::_count)
      .Field("_speed", &LoaderProbe::_speed)
      .Field("_label", &LoaderProbe::_label)
      .Field("_size", &LoaderProbe::_size)
      .Field("_offset", &LoaderProbe::_offset)
      .Field("_v4", &LoaderProbe::_v4)
      .Field("_tint", &LoaderProbe::_tint)
      .Field("_turn", &LoaderProbe::_turn)
      .Field("_mood", &LoaderProbe::_mood)
      .Field("_target", &LoaderProbe::_target)
      .Field("_marker", &LoaderProbe::_marker)
      .Field("_anyComponent", &LoaderProbe::_anyComponent)
      .Field("_picture", &LoaderProbe::_picture)
      .Field("_numbers", &LoaderProbe::_numbers)
      .Field("_objects", &LoaderProbe::_objects)
      .Field("_markers", &LoaderProbe::_markers)
      .Field("_sides", &LoaderProbe::_sides)
      .Field("_side", &LoaderProbe::_side)
      .Method("Bump", &LoaderProbe::Bump)
      .Method("Rename", &LoaderProbe::Rename)
      .Property("Doubled", &LoaderProbe::Doubled);
}

void LoaderHookProbe::Reflect(host::TypeBuilder<LoaderHookProbe>& t) {
  t.Field("_created", &LoaderHookProbe::_created).Field("_firstFrames", &LoaderHookProbe::_firstFrames);
}

// Kept inside the namespace because the type names are written unqualified.
HOST_REGISTER_COMPONENT(LoaderHookProbe)
HOST_REGISTER_COMPONENT(LoaderMarker)
HOST_REGISTER_COMPONENT(LoaderOtherMarker)
HOST_REGISTER_COMPONENT(LoaderProbe)

}  // namespace scenetest
