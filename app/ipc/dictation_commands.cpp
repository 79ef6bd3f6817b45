/*
 * Answers the "dictation" and "dictation-inject" commands. The first checks the types of its
 * flags, mirror and draft, then works in a fixed order: model settings, preferences, download,
 * partial file, draft, microphone. An error returned by a step ends the command, and the steps
 * before it stay in effect. The second takes audio from exactly one place, a list of samples or a
 * file path, and passes it to the running service under a new source number.
 */
#include "app/ipc/dictation_commands.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/core/session_config_file.h"
#include "app/dictation/dictation_control.h"
#include "app/dictation/dictation_input.h"
#include "app/ipc/ipc_dispatch.h"
#include "app/player_context.h"
#include "app/prefs/prefs_values.h"
#include "app/review/dictation_actions.h"
#include "review/dictation/dictated_drafts.h"

#include <imgui.h>

namespace {

using nlohmann::json;

// Five minutes at 16 kHz: 5 * 60 * 16,000 = 4,800,000.
constexpr std::size_t kMaxSamples = 4800000;

// A missing key is fine; a null, a number or the text "true" is not.
bool PresentNotBool(const json& r, const char* key) {
  const auto it = r.find(key);
  return it != r.end() && !it->is_boolean();
}

// The return value says whether the key held a boolean, and the boolean itself goes to *value.
// Callers can thus tell "listen": false, which stops the microphone, from no "listen" at all, and
// *value is untouched in the second case.
bool Flag(const json& r, const char* key, bool* value) {
  const auto it = r.find(key);
  if (it == r.end() || !it->is_boolean()) return false;
  *value = it->get<bool>();
  return true;
}

// Preferences list position of a language word; -1 for any other text.
std::int32_t LanguagePosition(const std::string& word) {
  // The index is the value stored in the preferences, so "fr" gives 2; the order must match the
  // list there.
  static const char* const kWords[5] = {"auto", "en", "fr", "es", "de"};
  for (std::int32_t i = 0; i < 5; ++i)
    if (word == kWords[i]) return i;
  return -1;
}

std::string DraftText(const json& draft, const char* key) {
  // A missing key and a value that is not a string both give an empty text.
  const auto it = draft.find(key);
  return it != draft.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Empty when the draft action was applied, else the reason.
std::string DraftAction(const json& draft) {
  const std::string word = DraftText(draft, "action");
  DictationAction a;
  if (word == "validate") a.kind = 4;
  else if (word == "edit") a.kind = 5;
  else if (word == "discard") a.kind = 6;
  else return "\"draft\".\"action\" is one of validate, edit, discard";
  a.id = DraftText(draft, "id");
  a.text = DraftText(draft, "text");
  a.new_text = DraftText(draft, "new_text");
  bool found = false;
  // Both the id and the text must match, so a draft whose text has changed since the caller listed
  // it is not acted on by mistake. The media comes from the list that holds the draft, not from
  // the request.
  for (const auto& [media, list] : g_dictation_drafts) {
    for (const Dictation::DictatedDraft& d : list) {
      if (d.id == a.id && d.text == a.text) {
        a.media = media;
        found = true;
        break;
      }
    }
    // The inner break leaves one list only; this one stops the search across media, so the first
    // match stands.
    if (found) break;
  }
  if (!found) return "no such draft (give its id and its text as listed)";
  // Only validating waits for the text field; editing and discarding go ahead. The context is
  // tested first because GetIO needs one.
  if (a.kind == 4 && ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput)
    return "a text field is being typed in: validate once it is left";
  return ApplyDictationAction(a);
}

json DictationCommand(const json& r, PlayerContext& ctx) {
  const std::string cmd = "dictation";
  // A request that is not an object is a plain status query and changes nothing.
  if (!r.is_object()) return DictationStatusJson();
  // These types are checked before anything is changed, so a mistyped flag is refused with no step
  // taken.
  for (const char* key : {"enabled", "listen", "download", "delete_partial", "studio_prompt"})
    if (PresentNotBool(r, key)) return DictationIpcError(cmd, std::string("\"") + key + "\" must be true or false");
  const auto mirror = r.find("model_mirror");
  if (mirror != r.end() && (!mirror->is_string() || mirror->get_ref<const std::string&>().size() > 256))
    return DictationIpcError(cmd, "\"model_mirror\" must be a string of 256 bytes at most");
  const auto draft = r.find("draft");
  if (draft != r.end() && !draft->is_object()) return DictationIpcError(cmd, "\"draft\" must be an object");

  bool studio = false;
  const bool has_studio = Flag(r, "studio_prompt", &studio);
  if (mirror != r.end() || has_studio) {
    if (mirror != r.end()) g_dictation_model_mirror = mirror->get<std::string>();
    if (has_studio) g_dictation_studio_prompt = studio;
    SaveSessionConfig(SessionPlayheadNow());
    if (g_dictation_on.load()) StartDictation();
  }

  const auto language = r.find("language");
  // Stays at -1 for a value that is not a string as well as for an unknown word, so one test
  // refuses both before the preferences are written.
  std::int32_t position = -1;
  if (language != r.end()) {
    if (language->is_string()) position = LanguagePosition(language->get<std::string>());
    if (position < 0) return DictationIpcError(cmd, "\"language\" is one of auto, en, fr, es, de");
  }
  bool enabled = false;
  const bool has_enabled = Flag(r, "enabled", &enabled);
  if (has_enabled || language != r.end()) {
    const PrefsValues before = ReadPrefsValues();
    // Starting from a copy means only the fields named in the request differ between the two sets.
    PrefsValues after = before;
    if (has_enabled) after.dictated_notes_enabled = enabled;
    // Without "language" the position is still -1 and the stored language is kept.
    if (position >= 0) after.dictated_notes_language = position;
    WritePrefsValues(before, after, ctx);
    SaveSessionConfig(SessionPlayheadNow());
  }

  bool download = false;
  if (Flag(r, "download", &download)) {
    if (download) {
      // Looked up after the preferences were written, so the test goes by the state this same
      // request has left.
      if (!g_dictation_on.load()) return DictationIpcError(cmd, "dictation is off (Preferences, General)");
      const std::string refused = StartDictationModelFetch();
      if (!refused.empty()) return DictationIpcError(cmd, refused);
    } else {
      g_dictation_fetch.RequestStop();
    }
  }

  bool delete_partial = false;
  // A false is accepted but does nothing; only true asks for the deletion.
  if (Flag(r, "delete_partial", &delete_partial) && delete_partial) {
    // Refused while a download runs; the command goes on all the same.
    DictationAction a;
    a.kind = 2;
    (void)ApplyDictationAction(a);
  }

  if (draft != r.end()) {
    const std::string refused = DraftAction(*draft);
    if (!refused.empty()) return DictationIpcError(cmd, refused);
  }

  bool listen = false;
  if (Flag(r, "listen", &listen)) {
    if (listen) {
      if (!g_dictation_on.load()) return DictationIpcError(cmd, "dictation is off (Preferences, General)");
      const std::string refused = StartDictationMic();
      if (!refused.empty()) return DictationIpcError(cmd, refused);
    } else {
      StopDictationMic();
    }
  }

  json reply = DictationStatusJson();
  // Read again from the preferences, so the reply includes a change made above.
  reply["enabled"] = ReadPrefsValues().dictated_notes_enabled;
  return reply;
}

json InjectCommand(const json& r) {
  const std::string cmd = "dictation-inject";
  if (!g_dictation_on.load()) return DictationIpcError(cmd, "dictation is off (Preferences, General)");
  // An own shared pointer keeps the service alive to the end of this call, even if the global one
  // is replaced meanwhile.
  const std::shared_ptr<DictationThread::Service> service = g_dictation;
  if (!service || service->Read().state != DictationThread::kReady)
    return DictationIpcError(cmd, "the dictation is not ready");
  const bool has_wav = r.is_object() && r.contains("wav");
  const bool has_samples = r.is_object() && r.contains("samples");
  // Equal flags mean both were given or neither, and both cases are refused. A request that is not
  // an object ends here too, so the lookups below are sure to have an object.
  if (has_wav == has_samples) return DictationIpcError(cmd, "give either \"wav\" or \"samples\"");

  // Taken before the audio is checked, so a refused request uses up a number too: sources go up
  // but may have gaps.
  const std::uint64_t source = g_dictation_next_source++;
  {
    // Clears the message left by an earlier injection, under the lock that guards it.
    std::lock_guard<std::mutex> lock(g_dictation_inject_mut);
    g_dictation_inject_error.clear();
  }
  if (has_samples) {
    const json& samples = r["samples"];
    if (!samples.is_array()) return DictationIpcError(cmd, "\"samples\" must be an array");
    if (samples.size() > kMaxSamples)
      return DictationIpcError(cmd, "more than 5 minutes of samples (4,800,000 at 16 kHz)");
    for (const json& v : samples)
      if (!v.is_number()) return DictationIpcError(cmd, "a sample is not a number");
    if (samples.empty()) return DictationIpcError(cmd, "no samples");
    DictationInput::SamplePacket p;
    p.samples.reserve(samples.size());
    for (const json& v : samples) {
      const double x = v.get<double>();
      // The finite test is needed for values that are not numbers, since both range comparisons
      // are false for them. The limits themselves, -1 and 1, are accepted.
      if (!std::isfinite(x) || x < -1.0 || x > 1.0)
        return DictationIpcError(cmd, "a sample is not a number within [-1, 1]");
      p.samples.push_back(static_cast<float>(x));
    }
    p.source = source;
    p.startNs = DictationNowNs();
    p.paced = true;
    // The whole recording travels in this one packet, so it also closes its source.
    p.endsSource = true;
    service->Push(std::move(p));
  } else {
    const json& wav = r["wav"];
    if (!wav.is_string() || wav.get_ref<const std::string&>().empty() ||
        wav.get_ref<const std::string&>().size() > 4096)
      return DictationIpcError(cmd, "\"wav\" must be a path");
    const std::string path = wav.get<std::string>();
    const auto slash = [](char c) { return c == '/' || c == '\\'; };
    // Must come before the absolute path test, which a path such as //host/clip.wav would pass.
    // Either kind of slash counts, in any mix.
    if (path.size() >= 2 && slash(path[0]) && slash(path[1]))
      return DictationIpcError(cmd, "\"wav\" must be a file on this computer: a network path is refused");
    // The first character can be read because an empty path was refused above.
    if (path[0] != '/') return DictationIpcError(cmd, "\"wav\" must be an absolute path");
    StartDictationInjection(service, source, path);
  }
  return {{"status", "ok"}, {"cmd", cmd}, {"source", source}};
}

}  // namespace

json DictationIpcError(const std::string& cmd, const std::string& reason) {
  return {{"status", "error"}, {"cmd", cmd}, {"reason", reason}};
}

json DictationIpcReply(const std::string& cmd, const json& request, PlayerContext& ctx) {
  if (cmd == "dictation-inject") return InjectCommand(request);
  return DictationCommand(request, ctx);
}

void RegisterDictationCommands(IpcCommandHandlers& handlers, std::function<PlayerContext()> context) {
  for (const char* name : {"dictation", "dictation-inject"}) {
    // One handler body serves both names and tells them apart by call.command(). The context
    // function is copied into it and called for each request, so every call works with a freshly
    // built PlayerContext.
    handlers.Set(name, [context](IpcCall& call) {
      PlayerContext ctx = context();
      call.Reply(DictationIpcReply(call.command(), call.request(), ctx));
    });
  }
}
