// The game flow: transitions and their object sets, the countdown, the frame-rate target
// and the analytics notices.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "economy/currency_manager.h"
#include "flow/game_state_manager.h"
#include "tests/support/test_world.h"

namespace flowtest {
namespace {

using game::GameState;
using game::GameStateManager;

// Keeps the notices somewhere that outlives the engine, so the one sent while the scene is
// torn down can be checked too.
struct Notices {
  // Labels of the start notices, in the order they were sent.
  std::vector<std::string> starts;
  // Scores of the end notices, in the order they were sent; the score is the money held at that
  // moment.
  std::vector<float> ends;
};

// Writes each notice into the shared record. The engine owns the sink and destroys it, while the
// shared pointer keeps the record alive for the test.
class NoticeSink : public host::AnalyticsSink {
 public:
  explicit NoticeSink(std::shared_ptr<Notices> n) : notices_(std::move(n)) {}
  // The label is only a view, so it is copied into a string of its own to stay valid after the
  // call.
  void ReportGameStart(std::string_view label) override { notices_->starts.emplace_back(label); }
  void ReportGameEnd(float score) override { notices_->ends.push_back(score); }

 private:
  std::shared_ptr<Notices> notices_;
};

// A world with a flow manager, a wallet and a recording analytics sink. Tests add objects and
// pairs and set the delay first, then call Launch, then make transitions on the manager.
class FlowScene {
 public:
  FlowScene() {
    w = std::make_unique<TestWorld>();
    notices = std::make_shared<Notices>();
    // Installed before the manager exists, so no notice can go out unrecorded.
    w->engine().SetAnalytics(std::make_unique<NoticeSink>(notices));
    host::SceneObject& flow = w->Create("Flow");
    manager = &w->Add<GameStateManager>(flow);
    host::SceneObject& walletObject = w->Create("Wallet");
    wallet = &w->Add<game::CurrencyManager>(walletObject);
  }

  host::SceneObject& Object(const std::string& name, bool active = true) {
    host::SceneObject& o = w->Create(name);
    o.SetActive(active);
    return o;
  }

  // Adds a pair: the state and the objects shown in it.
  void Pair(GameState state, std::vector<host::SceneObject*> objects) {
    GameStateManager::ActivationDataStatePair pair;
    pair.GameStateForDataPack = state;
    for (host::SceneObject* o : objects) pair.ActivationData.ObjectsForActivationList.push_back(o);
    Pairs().push_back(std::move(pair));
  }

  // Refers to the manager's own private list, so changes take effect in it directly. A reference
  // to one of its elements does not outlast a later Pair call, which may move the elements.
  std::vector<GameStateManager::ActivationDataStatePair>& Pairs() {
    return w->Field<std::vector<GameStateManager::ActivationDataStatePair>>(*manager, "_activationDataStatePairList");
  }
  // The delay is copied into the timer at startup and again by StartCountdown, so set it before
  // Launch if the timer is to start from it.
  float& Delay() { return w->Field<float>(*manager, "_countdownDelay"); }
  float& Timer() { return w->Field<float>(*manager, "_countdownTimer"); }

  // Start alone sends no start notice; the first frame does. Tests that need a game already under
  // way therefore run one frame here.
  void Launch() {
    w->Start();
    w->Step(1.0f / 60.0f);
  }

  // Held by pointer so that a test can destroy the world early with reset. After that, manager and
  // wallet point to destroyed components and only notices may be used.
  std::unique_ptr<TestWorld> w;
  std::shared_ptr<Notices> notices;
  GameStateManager* manager = nullptr;
  game::CurrencyManager* wallet = nullptr;
};

// The authored flags are the opposite of what the InGame set would give, so applying that set at
// startup would show up as a change in both objects.
TEST(GameFlowStart, StartsInGameWithoutSwitchingAnyObject) {
  FlowScene s;
  host::SceneObject& menuPanel = s.Object("MenuPanel", true);
  host::SceneObject& hud = s.Object("Hud", false);
  s.Pair(GameState::Menu, {&menuPanel});
  s.Pair(GameState::InGame, {&hud});
  s.Delay() = 3;
  s.Launch();
  EXPECT_EQ(s.manager->CurrentState(), GameState::InGame);
  EXPECT_TRUE(menuPanel.ActiveSelf()) << "authored flags stay until the first transition";
  EXPECT_FALSE(hud.ActiveSelf());
  EXPECT_EQ(s.Timer(), 3.0f);
  EXPECT_EQ(host::time::TargetFrameRate(), 60);
  EXPECT_EQ(GameStateManager::Instance(), s.manager);
}

TEST(GameFlowSets, OnlyTheFirstPairOfAStateIsShown) {
  FlowScene s;
  host::SceneObject& a = s.Object("A");
  host::SceneObject& b = s.Object("B");
  host::SceneObject& other = s.Object("Other");
  s.Pair(GameState::Menu, {&other});
  s.Pair(GameState::Victory, {&a});
  s.Pair(GameState::Victory, {&b});
  s.Launch();
  s.manager->Victory();
  EXPECT_EQ(s.manager->CurrentState(), GameState::Victory);
  EXPECT_TRUE(a.ActiveSelf());
  // The second Victory pair counts as one of the others: its objects are switched off although its
  // state matches.
  EXPECT_FALSE(b.ActiveSelf());
  EXPECT_FALSE(other.ActiveSelf());
}

// Needs all sets hidden before the chosen one is shown. If the pairs were switched one by one in
// list order, entering Menu would turn Shared on through the first pair and off again through the
// InGame pair after it.
TEST(GameFlowSets, AnObjectSharedByTwoSetsFollowsWhicheverIsShown) {
  FlowScene s;
  host::SceneObject& shared = s.Object("Shared");
  host::SceneObject& menuOnly = s.Object("MenuOnly");
  host::SceneObject& defeatPanel = s.Object("DefeatPanel");
  s.Pair(GameState::Menu, {&menuOnly, &shared});
  s.Pair(GameState::InGame, {&shared});
  s.Pair(GameState::Defeat, {&defeatPanel});
  s.Launch();

  s.manager->GameMenu();
  EXPECT_TRUE(shared.ActiveSelf());
  EXPECT_TRUE(menuOnly.ActiveSelf());
  s.manager->StartGame();
  EXPECT_TRUE(shared.ActiveSelf());
  EXPECT_FALSE(menuOnly.ActiveSelf());
  s.manager->Defeat();
  EXPECT_FALSE(shared.ActiveSelf());
  EXPECT_TRUE(defeatPanel.ActiveSelf());
}

// One row of the transition table: a label for failure messages, the manager method to call and
// the state it must lead to.
struct TransitionCase {
  const char* name;
  void (GameStateManager::*call)();
  GameState state;
};

TEST(GameFlowSets, EveryTransitionShowsItsOwnSetAndHidesTheRest) {
  const TransitionCase cases[] = {
      {"GameMenu", &GameStateManager::GameMenu, GameState::Menu},
      {"StartCountdown", &GameStateManager::StartCountdown, GameState::Countdown},
      {"StartGame", &GameStateManager::StartGame, GameState::InGame},
      {"Victory", &GameStateManager::Victory, GameState::Victory},
      {"Defeat", &GameStateManager::Defeat, GameState::Defeat},
  };
  FlowScene s;
  std::vector<host::SceneObject*> panels;
  // The states have the values 0 to 4, so the panel at index i belongs to the state with value i,
  // and a state can index the panels directly.
  for (int i = 0; i < 5; ++i) {
    panels.push_back(&s.Object("Panel" + std::to_string(i)));
    s.Pair(static_cast<GameState>(i), {panels.back()});
  }
  s.Delay() = 10;
  s.Launch();
  // Each transition twice in a row: re-entering the current state applies the sets again.
  for (const TransitionCase& c : cases) {
    for (int again = 0; again < 2; ++again) {
      // Switched off by hand so that the call has to turn it on again. On the second pass the
      // state is already current, and returning early for that reason would leave the panel off.
      panels[static_cast<size_t>(c.state)]->SetActive(false);
      (s.manager->*c.call)();
      EXPECT_EQ(s.manager->CurrentState(), c.state) << c.name;
      for (int i = 0; i < 5; ++i)
        EXPECT_EQ(panels[static_cast<size_t>(i)]->ActiveSelf(), i == static_cast<int>(c.state)) << c.name << " panel " << i;
    }
  }
}

TEST(GameFlowSets, AStateWithoutAPairLeavesEveryConfiguredObjectOff) {
  FlowScene s;
  host::SceneObject& menuPanel = s.Object("MenuPanel");
  host::SceneObject& hud = s.Object("Hud");
  host::SceneObject& unlisted = s.Object("Unlisted");
  s.Pair(GameState::Menu, {&menuPanel});
  s.Pair(GameState::InGame, {&hud});
  s.Pair(GameState::Defeat, {});
  s.Launch();
  s.manager->Victory();
  EXPECT_FALSE(menuPanel.ActiveSelf());
  EXPECT_FALSE(hud.ActiveSelf());
  // Transitions touch only objects listed in some pair, so this one keeps its flag.
  EXPECT_TRUE(unlisted.ActiveSelf());
  s.manager->Defeat();  // a pair with an empty list switches nothing on
  EXPECT_FALSE(menuPanel.ActiveSelf());
  EXPECT_FALSE(hud.ActiveSelf());
}

TEST(GameFlowSets, ChangeObjectStateSetsEveryListedObject) {
  FlowScene s;
  host::SceneObject& a = s.Object("A", false);
  host::SceneObject& b = s.Object("B", true);
  GameStateManager::ActivationData data;
  data.ChangeObjectState(true);  // an empty list does nothing
  data.ObjectsForActivationList = {&a, &b};
  data.ChangeObjectState(true);
  EXPECT_TRUE(a.ActiveSelf());
  EXPECT_TRUE(b.ActiveSelf());
  data.ChangeObjectState(false);
  EXPECT_FALSE(a.ActiveSelf());
  EXPECT_FALSE(b.ActiveSelf());
}

TEST(GameFlowSets, ADestroyedObjectInASetIsSkipped) {
  FlowScene s;
  host::SceneObject& gone = s.Object("Gone");
  host::SceneObject& kept = s.Object("Kept", false);
  s.Pair(GameState::Menu, {&gone, &kept});
  s.Launch();
  // The pair still lists the object after it is gone. Kept comes after it in the list, so the walk
  // has to pass over the dead entry and carry on.
  host::scene::Destroy(gone);
  s.w->Step(0.1f);
  s.manager->GameMenu();
  EXPECT_TRUE(kept.ActiveSelf());
}

// Frame times that are binary fractions add up exactly, so "the frame in which the sum
// reaches 3 s" is a precise frame.
TEST(GameFlowCountdown, ReachesInGameInTheFrameTheTimesSumToTheDelay) {
  FlowScene s;
  host::SceneObject& countdownPanel = s.Object("CountdownPanel");
  host::SceneObject& hud = s.Object("Hud", false);
  s.Pair(GameState::Countdown, {&countdownPanel});
  s.Pair(GameState::InGame, {&hud});
  s.Delay() = 3;
  s.Launch();
  s.manager->StartCountdown();
  EXPECT_TRUE(countdownPanel.ActiveSelf());
  EXPECT_FALSE(hud.ActiveSelf());
  // 11 frames of 0.25 s make 2.75 s and leave 0.25 on the timer. The twelfth brings it to exactly
  // 0, which already counts as finished.
  for (int frame = 1; frame <= 11; ++frame) {
    s.w->Step(0.25f);
    ASSERT_EQ(s.manager->CurrentState(), GameState::Countdown) << "after " << frame * 0.25f << " s";
  }
  s.w->Step(0.25f);  // 3.0 s
  EXPECT_EQ(s.manager->CurrentState(), GameState::InGame);
  EXPECT_TRUE(hud.ActiveSelf()) << "the InGame set is applied in the same frame";
  EXPECT_FALSE(countdownPanel.ActiveSelf());
}

TEST(GameFlowCountdown, ANonPositiveDelayNeverRuns) {
  for (float delay : {0.0f, -1.0f}) {
    FlowScene s;
    host::SceneObject& countdownPanel = s.Object("CountdownPanel", false);
    s.Pair(GameState::Countdown, {&countdownPanel});
    s.Delay() = delay;
    s.Launch();
    s.manager->StartCountdown();
    // 10 seconds pass without the timer moving: a countdown that starts at zero or below is not
    // run, and the state stays until another transition is called.
    s.w->Step(0.5f, 20);
    EXPECT_EQ(s.manager->CurrentState(), GameState::Countdown) << "delay " << delay;
    EXPECT_TRUE(countdownPanel.ActiveSelf());
    EXPECT_EQ(s.Timer(), delay);
    s.manager->StartGame();
    EXPECT_EQ(s.manager->CurrentState(), GameState::InGame);
  }
}

TEST(GameFlowCountdown, StartingAgainRestartsFromTheDelay) {
  FlowScene s;
  s.Delay() = 3;
  s.Launch();
  s.manager->StartCountdown();
  // 4 frames of 0.5 s use 2 of the 3 seconds, which leaves 1.
  s.w->Step(0.5f, 4);  // 2 s into it
  EXPECT_EQ(s.Timer(), 1.0f);
  s.manager->StartCountdown();
  EXPECT_EQ(s.Timer(), 3.0f);
  // 2.5 s after the restart the countdown must still be running. Had the old second been kept, it
  // would have ended in the second of these frames.
  s.w->Step(0.5f, 5);
  EXPECT_EQ(s.manager->CurrentState(), GameState::Countdown);
  s.w->Step(0.5f);
  EXPECT_EQ(s.manager->CurrentState(), GameState::InGame);
}

TEST(GameFlowCountdown, StartGameEndsItAndTheLeftoverWaitsForTheNextStart) {
  FlowScene s;
  s.Delay() = 3;
  s.Launch();
  s.manager->StartCountdown();
  // One second is used up, so 2 are left on the timer when StartGame cuts the countdown short.
  s.w->Step(0.5f, 2);
  s.manager->StartGame();
  EXPECT_EQ(s.manager->CurrentState(), GameState::InGame);
  s.w->Step(0.5f, 10);
  EXPECT_EQ(s.Timer(), 2.0f) << "the leftover is ignored, not counted down";
  s.manager->GameMenu();
  // 5 seconds in Menu are more than the 2 left over. If the timer ran outside Countdown, the state
  // would have jumped to InGame by now.
  s.w->Step(0.5f, 10);
  EXPECT_EQ(s.manager->CurrentState(), GameState::Menu);
  s.manager->StartCountdown();
  EXPECT_EQ(s.Timer(), 3.0f);
}

TEST(GameFlowAnalytics, StartNoticeOnceAtTheFirstFrameWithLevelOne) {
  FlowScene s;
  s.w->Start();
  EXPECT_TRUE(s.notices->starts.empty());
  s.w->Step(0.1f, 5);
  s.manager->Victory();
  // Entering InGame again is not a new game for analytics, so the list of starts below still holds
  // a single entry.
  s.manager->StartGame();
  s.w->Step(0.1f);
  EXPECT_EQ(s.notices->starts, (std::vector<std::string>{"1"}));
  EXPECT_TRUE(s.notices->ends.empty());
}

TEST(GameFlowAnalytics, EndNoticeCarriesTheMoneyWhenSwitchedOff) {
  FlowScene s;
  s.Launch();
  s.wallet->SetCurrentMoney(12.5f);
  // The notice goes out during this call; no frame runs before the check.
  s.manager->SetEnabled(false);
  EXPECT_EQ(s.notices->ends, (std::vector<float>{12.5f}));
}

TEST(GameFlowAnalytics, EndNoticeCarriesTheMoneyWhenTheSceneIsTornDown) {
  FlowScene s;
  s.Launch();
  s.wallet->SetCurrentMoney(12.5f);
  std::shared_ptr<Notices> notices = s.notices;
  // The wallet goes down with the same scene, so the money has to be still readable when the
  // manager sends its end notice.
  s.w.reset();
  EXPECT_EQ(notices->ends, (std::vector<float>{12.5f}));
}

// A game that never sent its start notice sends no end notice either: quit or reloaded
// before its first frame, or switched off before it and the scene torn down later.
TEST(GameFlowAnalytics, NoEndNoticeWithoutAStartNotice) {
  {
    FlowScene s;
    s.w->Start();
    std::shared_ptr<Notices> notices = s.notices;
    s.w.reset();  // quit before the first frame
    EXPECT_TRUE(notices->starts.empty());
    EXPECT_TRUE(notices->ends.empty());
  }
  {
    FlowScene s;
    s.w->Start();
    // Switching off comes before the first frame, so neither this call nor the teardown below has
    // a started game to end.
    s.manager->SetEnabled(false);
    s.w->Step(0.1f);
    std::shared_ptr<Notices> notices = s.notices;
    s.w.reset();
    EXPECT_TRUE(notices->ends.empty());
  }
  {
    // Uses a bare engine because reloading needs a scene registered under an index.
    engine::Engine e;
    auto notices = std::make_shared<Notices>();
    e.SetAnalytics(std::make_unique<NoticeSink>(notices));
    // Runs on each load and builds a new scene, so every reload starts with a fresh manager and
    // wallet.
    const int index = e.AddSceneSource([] {
      auto scene = std::make_unique<engine::Scene>();
      scene->AddComponent<GameStateManager>(scene->CreateObject("Flow"));
      scene->AddComponent<game::CurrencyManager>(scene->CreateObject("Wallet"));
      return scene;
    });
    e.LoadScene(index);
    e.LoadScene(index);  // reloaded before any frame
    EXPECT_TRUE(notices->ends.empty());
    // The first frame of this scene sends the one start notice; the load before it ended without a
    // frame and so without any notice.
    e.Frame(0.1f);
    game::CurrencyManager::Instance()->SetCurrentMoney(4);
    // Replaces a scene whose game has started, which sends its end notice with 4. The new scene
    // has run no frame yet, so starts stays at one entry.
    e.LoadScene(index);
    EXPECT_EQ(notices->starts, (std::vector<std::string>{"1"}));
    EXPECT_EQ(notices->ends, (std::vector<float>{4}));
  }
}

// One end notice per start notice: switched off, on again and off again ends the game once.
TEST(GameFlowAnalytics, OneEndNoticePerStartNotice) {
  FlowScene s;
  s.Launch();
  s.wallet->SetCurrentMoney(2);
  s.manager->SetEnabled(false);
  // Switching on again sends no second start notice, so neither the next switch-off nor the
  // teardown may send another end notice.
  s.manager->SetEnabled(true);
  s.w->Step(0.1f);
  s.manager->SetEnabled(false);
  std::shared_ptr<Notices> notices = s.notices;
  s.w.reset();
  EXPECT_EQ(notices->starts.size(), 1u);
  EXPECT_EQ(notices->ends, (std::vector<float>{2}));
}

TEST(GameFlowRestart, DebugRestartReloadsTheSceneAndSendsBothNotices) {
  engine::Engine e;
  auto notices = std::make_shared<Notices>();
  e.SetAnalytics(std::make_unique<NoticeSink>(notices));
  const int index = e.AddSceneSource([] {
    auto scene = std::make_unique<engine::Scene>();
    scene->AddComponent<GameStateManager>(scene->CreateObject("Flow"));
    scene->AddComponent<game::CurrencyManager>(scene->CreateObject("Wallet"));
    return scene;
  });
  e.LoadScene(index);
  e.Frame(0.1f);
  // A Ref can be asked whether its target is still alive after the reload destroys the manager; a
  // plain pointer could not.
  host::Ref<GameStateManager> first = GameStateManager::Instance();
  ASSERT_TRUE(first.Alive());
  game::CurrencyManager::Instance()->SetCurrentMoney(3.5f);
  first->Victory();

  first->DebugRestart();
  e.Frame(0.1f);
  // By the end of the second frame the scene has been replaced and the new one has run a frame,
  // which accounts for the second start notice.
  e.Frame(0.1f);
  EXPECT_FALSE(first.Alive()) << "the old scene is gone";
  GameStateManager* second = GameStateManager::Instance();
  ASSERT_NE(second, nullptr);
  // The Victory state set before the restart belonged to the old manager; the new one begins in
  // InGame.
  EXPECT_EQ(second->CurrentState(), GameState::InGame);
  EXPECT_EQ(e.CurrentSceneIndex(), index);
  // Only the old game has ended, with the 3.5 it held; the reloaded one is still running, so there
  // are two starts and one end.
  EXPECT_EQ(notices->ends, (std::vector<float>{3.5f}));
  EXPECT_EQ(notices->starts, (std::vector<std::string>{"1", "1"}));
}

}  // namespace
}  // namespace flowtest
