// A live-session seat for tests: its facts, people, name and colour are set
// by the test, the drawings and messages it was asked to send are kept, and
// the test delivers messages into its inbox under a sender id and host flag
// of its choosing, as the transport binds them to a connection. Installed
// while it lives.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "app/review/paint_session.h"

struct FakeSessionSeat final : LiveSessionSeat {
  struct Sent {
    int track = 0, frame = 0;
    std::vector<AnnotationStroke> strokes;
    bool final = false;
  };
  SessionFacts facts;
  std::vector<SessionParticipant> people;
  std::string name;
  std::optional<std::array<float, 3>> colour;
  std::vector<Sent> sent;
  std::vector<SessionInboxMessage> inbox;
  std::vector<std::string> sent_texts;

  FakeSessionSeat() { InstallLiveSessionSeat(this); }
  ~FakeSessionSeat() override { InstallLiveSessionSeat(nullptr); }
  FakeSessionSeat(const FakeSessionSeat&) = delete;
  FakeSessionSeat& operator=(const FakeSessionSeat&) = delete;

  SessionFacts Facts() const override { return facts; }
  std::vector<SessionParticipant> Participants() const override { return people; }
  std::string LocalName() const override { return name; }
  std::optional<std::array<float, 3>> LocalColour() const override { return colour; }
  void SendFrameDrawings(int track, int frame, const std::vector<AnnotationStroke>& strokes, bool final) override {
    sent.push_back({track, frame, strokes, final});
  }
  std::vector<SessionInboxMessage> DrainInbox() override {
    std::vector<SessionInboxMessage> out;
    out.swap(inbox);
    return out;
  }
  void Send(const std::string& text) override { sent_texts.push_back(text); }

  // A message from the connection of `from` (a host's connection when `host`).
  void Deliver(const nlohmann::json& body, const std::string& from, bool host) {
    inbox.push_back({body.dump(), from, host});
  }
  // The sent messages of one type, parsed.
  std::vector<nlohmann::json> SentOfType(const std::string& type) const {
    std::vector<nlohmann::json> out;
    for (const std::string& t : sent_texts) {
      nlohmann::json j = nlohmann::json::parse(t, nullptr, false);
      if (j.is_object() && j.value("type", "") == type) out.push_back(j);
    }
    return out;
  }

  // No session at all.
  void Alone() {
    facts = SessionFacts();
    people.clear();
  }
  // In session "s1" as `me`, the baton with `driver`.
  void InSession(const std::string& me, const std::string& driver) {
    facts = SessionFacts();
    facts.active = true;
    facts.connected = true;
    facts.session_id = "s1";
    facts.sender_id = me;
    facts.sync_lock = true;
    people = {{"host", "Host", {1, 0, 0, 1}, driver == "host"}, {"guest", "Guest", {0, 1, 0, 1}, driver == "guest"}};
  }
  void Host() {
    InSession("host", "host");
    facts.hosting_lan = true;
  }
  void Guest() { InSession("guest", "host"); }
  void GuestDriving() { InSession("guest", "guest"); }
};
