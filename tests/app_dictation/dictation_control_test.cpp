/*
 * Drives the dictation settings through the global state they act on: g_dictation holds the
 * running service, with g_dictation_on, g_dictation_language and g_dictation_model_mirror beside
 * it. The first two tests only call static DictationEngine functions; the other two start services
 * through ApplyDictationSetting. That state outlives a test, so one that starts a service must
 * also end it, or the ASSERT_FALSE that opens the settings test fails.
 */
#include "app/dictation/dictation_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using nlohmann::json;

namespace {
const std::string kBase =
    "Shot, Plate, Frame, Grading, Comp, Tracking, Roto, Version, Matte, Keying, Despill, Edge, Flicker, CG, FX, "
    "Lighting, Layout, Animation, Retime, Lens, Grain.";

// Polls every 2 ms for up to 5 seconds, then reads the count once more, so threads that end during
// the last sleep still pass.
bool ThreadsEnd() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until && DictationThread::LiveThreads().load() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return DictationThread::LiveThreads().load() == 0;
}
}  // namespace

TEST(DictationControl, PromptPerLanguage) {
  // The prompt is empty for three separate causes: studio off, language 0 (automatic) and a number
  // outside the table such as 9. Language 2, English, gets the base list with nothing added.
  const struct {
    bool studio;
    std::int32_t language;
    std::string prompt;
  } cases[] = {
      {true, 0, ""},
      {true, 1, kBase + " Plan, image, étalonnage."},
      {true, 2, kBase},
      {true, 3, kBase + " Plano, toma, fotograma."},
      {true, 4, kBase + " Einstellung, Bild."},
      {true, 9, ""},
      {false, 1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DictationEngine::DictationPrompt(c.studio, c.language), c.prompt) << c.studio << " " << c.language;
}

TEST(DictationControl, LanguagesAndTheConfigurationBlock) {
  const char* texts[] = {"auto", "fr", "en", "es", "de"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(DictationEngine::LanguageText(i), texts[i]);
  EXPECT_STREQ(DictationEngine::LanguageText(-1), "auto");
  EXPECT_STREQ(DictationEngine::LanguageText(5), "auto");
  // Maps a list position to a language number: position 1 holds 2 (English) and position 2 holds 1
  // (French).
  const std::int32_t order[] = {0, 2, 1, 3, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(DictationEngine::kDictationLanguages[i], order[i]);

  // 256 characters is the longest mirror accepted; one more and it reads as empty instead of being
  // cut.
  const std::string m256(256, 'm'), m257(257, 'm');
  // A value of the wrong type or out of range falls back to off, 0 or empty. Language names match
  // by exact case, so "FR" gives 0.
  const struct {
    json config;
    bool enabled;
    std::int32_t language;
    std::string mirror;
  } cases[] = {
      {json::object(), false, 0, ""},
      {json::array(), false, 0, ""},
      {{{"dictated_notes", "on"}}, false, 0, ""},
      {{{"dictated_notes", {{"enabled", true}, {"language", "fr"}}}}, true, 1, ""},
      {{{"dictated_notes", {{"enabled", "yes"}, {"language", "auto"}}}}, false, 0, ""},
      {{{"dictated_notes", {{"language", "FR"}}}}, false, 0, ""},
      {{{"dictated_notes", {{"language", "de"}}}}, false, 4, ""},
      {{{"dictated_notes", {{"language", 2}}}}, false, 2, ""},  // earlier builds wrote the number
      {{{"dictated_notes", {{"language", 7}}}}, false, 0, ""},
      {{{"dictated_notes", {{"model_mirror", m256}}}}, false, 0, m256},
      {{{"dictated_notes", {{"model_mirror", m257}}}}, false, 0, ""},
      {{{"dictated_notes", {{"model_mirror", 5}}}}, false, 0, ""},
  };
  for (const auto& c : cases) {
    const auto s = DictationEngine::SettingFromConfig(c.config);
    EXPECT_EQ(s.enabled, c.enabled) << c.config.dump();
    EXPECT_EQ(s.language, c.language) << c.config.dump();
    EXPECT_EQ(s.modelMirror, c.mirror) << c.config.dump();
  }
}

TEST(DictationControl, SettingsStartRestartAndStopTheService) {
  ASSERT_FALSE(g_dictation);
  // Off while off: nothing runs.
  ApplyDictationSetting({false, 0, ""});
  EXPECT_FALSE(g_dictation);

  ApplyDictationSetting({true, 2, ""});
  ASSERT_TRUE(g_dictation);
  EXPECT_TRUE(g_dictation_on.load());
  EXPECT_EQ(g_dictation->config.language, "en");
  // This second reference keeps the old service alive across the restart, so its final state can
  // be read and the new one cannot reuse its address.
  const auto first = g_dictation;

  // The same language while on does nothing.
  ApplyDictationSetting({true, 2, ""});
  EXPECT_EQ(g_dictation, first);

  // Another language restarts: a new service, the old one stopped.
  ApplyDictationSetting({true, 3, ""});
  ASSERT_TRUE(g_dictation);
  EXPECT_NE(g_dictation, first);
  EXPECT_EQ(g_dictation->config.language, "es");
  EXPECT_TRUE(first->Read().state == DictationThread::kStopped || first->Read().state == DictationThread::kFailed);

  // Preferences positions: 1 is English, 2 French, 7 automatic.
  bool on = false;
  std::int32_t position = -1;
  DictationPrefsRead(on, position);
  EXPECT_TRUE(on);
  EXPECT_EQ(position, 3);
  // The arguments are the on flag and position before, then the same two after. Position 2 looks
  // up language 1.
  DictationPrefsApply(true, 3, true, 2);
  EXPECT_EQ(g_dictation_language.load(), 1);
  DictationPrefsApply(true, 2, true, 1);
  EXPECT_EQ(g_dictation_language.load(), 2);
  DictationPrefsApply(true, 1, true, 7);
  EXPECT_EQ(g_dictation_language.load(), 0);
  const auto unchanged = g_dictation;
  DictationPrefsApply(true, 7, true, 7);
  EXPECT_EQ(g_dictation, unchanged);

  // The block written back: the language as text, a mirror only when set.
  json doc = {{"dictated_notes", {{"enabled", false}, {"language", 4}, {"other", 1}}}};
  g_dictation_model_mirror.clear();
  DictationSettingToConfig(doc);
  // The block is replaced whole: "other" disappears, and the document's language 4 gives way to
  // the global 0, written as "auto".
  EXPECT_EQ(doc["dictated_notes"], json({{"enabled", true}, {"language", "auto"}}));
  g_dictation_model_mirror = "https://m.example";
  DictationSettingToConfig(doc);
  EXPECT_EQ(doc["dictated_notes"]["model_mirror"], "https://m.example");

  // Reading a configuration sets the mirror, also to empty.
  DictationSettingFromConfig(json::object());
  EXPECT_TRUE(g_dictation_model_mirror.empty());
  EXPECT_FALSE(g_dictation_on.load());
  EXPECT_FALSE(g_dictation);
  EXPECT_TRUE(ThreadsEnd());
}

TEST(DictationControl, CloseStopsAndWaitsForTheThreads) {
  ApplyDictationSetting({true, 1, ""});
  ASSERT_TRUE(g_dictation);
  StopDictationForClose();
  EXPECT_FALSE(g_dictation);
  // Read without polling, so the call itself must have waited for the last thread.
  EXPECT_EQ(DictationThread::LiveThreads().load(), 0);
  g_dictation_on.store(false);
  const json st = DictationStatusJson();
  EXPECT_EQ(st.value("state", ""), "off");
  // The fallbacks given to value() differ from the expected results, so an absent key fails the
  // check.
  EXPECT_EQ(st.value("reason", "x"), "");
  for (const char* counter : {"segments", "phrases", "failed", "segments_dropped", "samples_dropped"})
    EXPECT_EQ(st.value(counter, -1), 0) << counter;
  EXPECT_FALSE(st.value("busy", true));
}
