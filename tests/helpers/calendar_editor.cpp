// Changes events of one calendar of the desktop's calendar service, as a
// calendar application would, for the integration tests:
//
//   calendar_editor SOURCE-UID put FILE.ics   creates or replaces the VEVENT in FILE
//   calendar_editor SOURCE-UID remove UID     removes the event UID
//
// Exits 0 once the service has done it, 1 with the service's error.
#include <cstdio>
#include <cstring>

#include <libecal/libecal.h>

namespace {

// Frees `error` after printing it, so a caller must not touch it again. A null error prints
// "unknown error". Always returns 1, which lets main end with `return fail(...)`.
int fail(const char* what, GError* error) {
  std::fprintf(stderr, "calendar_editor: %s: %s\n", what, error ? error->message : "unknown error");
  if (error) g_error_free(error);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count exits with 2, apart from the 1 that `fail` returns.
  if (argc != 4) {
    std::fprintf(stderr, "usage: calendar_editor SOURCE-UID put FILE.ics | remove UID\n");
    return 2;
  }
  GError* error = nullptr;
  ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
  if (!registry) return fail("no calendar service", error);
  ESource* source = e_source_registry_ref_source(registry, argv[1]);
  if (!source) return fail("no such calendar", nullptr);
  // Waits up to 30 seconds for the calendar's backend to be connected before going on.
  EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, 30, nullptr, &error);
  if (!client) return fail("calendar not opened", error);
  ECalClient* calendar = E_CAL_CLIENT(client);
  gboolean done = FALSE;
  if (std::strcmp(argv[2], "put") == 0) {
    gchar* text = nullptr;
    if (!g_file_get_contents(argv[3], &text, nullptr, &error)) return fail("file not read", error);
    ICalComponent* parsed = i_cal_parser_parse_string(text);
    g_free(text);
    // The file may hold a bare VEVENT or one wrapped in a VCALENDAR. The bare case takes an extra
    // reference, so `event` is owned either way and is released separately from `parsed`.
    ICalComponent* event = parsed && i_cal_component_isa(parsed) == I_CAL_VEVENT_COMPONENT
                               ? g_object_ref(parsed)
                               : i_cal_component_get_first_component(parsed, I_CAL_VEVENT_COMPONENT);
    if (!event) return fail("no VEVENT in the file", nullptr);
    ICalComponent* existing = nullptr;
    // The lookup by UID chooses between modify and create. Its error is dropped because a missing
    // event is an expected outcome; if the lookup failed for another reason, the create that
    // follows reports its own.
    if (e_cal_client_get_object_sync(calendar, i_cal_component_get_uid(event), nullptr, &existing, nullptr,
                                     nullptr)) {
      g_object_unref(existing);
      done = e_cal_client_modify_object_sync(calendar, event, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE,
                                             nullptr, &error);
    } else {
      done = e_cal_client_create_object_sync(calendar, event, E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr,
                                             &error);
    }
    g_object_unref(event);
    g_clear_object(&parsed);
  } else if (std::strcmp(argv[2], "remove") == 0) {
    // With no recurrence id and E_CAL_OBJ_MOD_ALL, a recurring event goes with all its
    // occurrences.
    done = e_cal_client_remove_object_sync(calendar, argv[3], nullptr, E_CAL_OBJ_MOD_ALL,
                                           E_CAL_OPERATION_FLAG_NONE, nullptr, &error);
  } else {
    return fail("unknown change", nullptr);
  }
  g_object_unref(client);
  g_object_unref(source);
  g_object_unref(registry);
  return done ? 0 : fail("change refused", error);
}
