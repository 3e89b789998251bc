/*
 * Stands in for the update service's windows in tests: a test sets the answers as fields and
 * afterwards reads back what was asked and shown. The checking and progress windows keep their
 * open state in a Shown that both the returned handle and this object hold, so a close on one side
 * is seen on the other. An update offer can be held open until the test releases it, while the
 * other questions answer at once from their fields.
 */
#pragma once

#include "core/services/auto_update_service.h"

#include <QCoro/QCoroTimer>
#include <QList>
#include <QStringList>
#include <chrono>

namespace tallimor::test {

// Answers the update service's questions as a test scripts them and records
// what it was shown.
class ScriptedUpdatePrompts : public UpdatePrompts {
 public:
  struct Shown {
    bool shown = true;
  };
  class ScriptedProgress : public Progress {
   public:
    // Holds a plain reference to the prompts object, which must therefore outlive the progress
    // handle.
    ScriptedProgress(ScriptedUpdatePrompts& owner, std::shared_ptr<Shown> state) : owner_(owner), state_(state) {}
    bool isShown() const override { return state_->shown; }
    void close() override { state_->shown = false; }
    void setStatus(const QString& status, double progress) override {
      owner_.statuses << status;
      owner_.progressValues << progress;
    }
    QCoro::Task<bool> askToOpen() override {
      ++owner_.openAsked;
      co_return owner_.openAnswer;
    }

   private:
    ScriptedUpdatePrompts& owner_;
    std::shared_ptr<Shown> state_;
  };
  class ScriptedHandle : public Handle {
   public:
    explicit ScriptedHandle(std::shared_ptr<Shown> state) : state_(std::move(state)) {}
    bool isShown() const override { return state_->shown; }
    void close() override { state_->shown = false; }

   private:
    std::shared_ptr<Shown> state_;
  };

  // The offer is recorded before any wait, so a test can see it while the answer is still held.
  // acceptOffer is read only on return, so it may be set during the hold.
  QCoro::Task<bool> offerUpdate(QObject*, ReleaseInfo release, Offer offer) override {
    offers << release;
    offerKinds << offer;
    // A short poll, not an awaited QTimer::timeout: that signal's private
    // argument reaches the coroutine as a null reference.
    if (holdOffers) {
      // Waits for a new release, not for any past one: an offer that starts at 2 goes on once the
      // count differs from 2, and one release lets go every offer held then.
      const int seen = releases_;
      while (releases_ == seen) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    co_return acceptOffer;
  }
  // Lets a held update dialog answer.
  void answerHeldOffer() { ++releases_; }

  std::unique_ptr<Handle> showChecking(QObject*) override {
    checking = std::make_shared<Shown>();
    return std::make_unique<ScriptedHandle>(checking);
  }
  std::unique_ptr<Progress> showProgress(QObject*) override {
    progress = std::make_shared<Shown>();
    return std::make_unique<ScriptedProgress>(*this, progress);
  }
  void showUpToDate(QObject*) override { ++upToDate; }
  void showCheckFailed(QObject*, const QString& error) override { checkFailures << error; }
  void showError(QObject*, const QString& text) override { errors << text; }
  QCoro::Task<bool> confirmRestart(QObject*) override {
    ++restartAsked;
    co_return confirmAnswer;
  }

  bool acceptOffer = false;
  bool holdOffers = false;
  bool openAnswer = true;
  bool confirmAnswer = false;
  QList<ReleaseInfo> offers;
  QList<Offer> offerKinds;
  std::shared_ptr<Shown> checking;
  std::shared_ptr<Shown> progress;
  QStringList statuses;
  QList<double> progressValues;
  int openAsked = 0;
  int upToDate = 0;
  QStringList checkFailures;
  QStringList errors;
  int restartAsked = 0;

 private:
  int releases_ = 0;
};

}  // namespace tallimor::test
