#pragma once

#include "core/network/api_types.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace tallimor {

class ProviderContainer;

// The account requests: sign-in, registration, password reset and the shop's
// own details for the set-up form. Each request goes on a client of its own
// with no interceptors: the demo store never answers it and no stored token
// rides along unless the request names one. Unlike the shared client's
// callers the account screens have no retry, so a silent server is cut off
// after the time-outs rather than left spinning.
//
// Nothing here logs a body, a password, a code or a token.
class AuthService {
 public:
  // The demo shortcuts: settings whose values default to the shipped ones.
  static inline const QString kDemoCodeKey = QStringLiteral("demo_sign_in_code");
  static inline const QString kDemoNameKey = QStringLiteral("demo_sign_in_name");
  static inline const QString kDemoUserKey = QStringLiteral("demo_sign_in_user");
  static inline const QString kDemoPasswordKey = QStringLiteral("demo_sign_in_password");
  static inline const QString kDemoToken = QStringLiteral("sample_jwt");
  static inline const QString kDemoRefusal = QStringLiteral("Log out before opening the demo.");

  int connectTimeoutMs = 10000;
  int receiveTimeoutMs = 10000;

  // The program's state holders. A sign-in or sign-up changes the stores only
  // once it succeeded: when another account was signed in here (the demo,
  // another shop) that account leaves first, as at a logout, then the new
  // token is stored and the holders load afresh for it. A failure leaves
  // every key and holder as it was.
  ProviderContainer* ref = nullptr;

  // The text a failed sign-in shows.
  static QString loginFailureText(const ApiException& e);

  struct SignIn {
    enum class Kind {
      Ignored,      // empty identifier: nothing happened
      Demo,         // demo mode on; go home
      DemoRefused,  // a real shop is signed in; `message` says so
      Home,         // signed in, set-up done
      Onboarding,   // signed in, set-up to do
      NoAction,     // an answer that is neither a failure nor a sign-in
      Failed,       // `message` says why
    };
    Kind kind = Kind::Ignored;
    QString message;
  };
  // Trims both texts first. Demo identifiers switch to the demo without any
  // request; anything else is a real sign-in, which turns the demo mode off
  // before it is sent.
  QCoro::Task<SignIn> signIn(QString identifier, QString password) const;
  // The demo without identifiers: refused over a real shop's sign-in, else
  // demo mode on with its sample store; nothing is sent.
  SignIn openDemo() const;

  struct SignUp {
    enum class Kind { Onboarding, NoAction, AccountExists, Failed };
    Kind kind = Kind::NoAction;
    QString message;
  };
  // Registers the shop and signs it in by its name. Texts are sent trimmed.
  QCoro::Task<SignUp> signUp(QString shopName, QString email, QString password) const;

  // Error messages of the sign-up form, one per field; empty when it passes.
  struct SignUpChecks {
    QString shopName, ownerName, email, password;
    bool passed() const { return shopName.isEmpty() && ownerName.isEmpty() && email.isEmpty() && password.isEmpty(); }
  };
  // Looks at the texts as typed: blanks count.
  static SignUpChecks checkSignUp(const QString& shopName, const QString& ownerName, const QString& email,
                                  const QString& password);

  // A reset step: done, nothing (a success other than 200), or a failure text.
  struct Reset {
    bool done = false;
    std::optional<QString> error;
  };
  QCoro::Task<Reset> sendResetCode(QString email) const;
  QCoro::Task<Reset> verifyAndReset(QString email, QString code, QString newPassword) const;

  struct ShopDetails {
    QString name;
    QString phone;
  };
  // The shop's name and phone for the set-up form; nothing without a stored
  // token of a real shop (then nothing is sent) or on any failure (logged).
  QCoro::Task<std::optional<ShopDetails>> fetchShopDetails() const;
  // Sends the trimmed name and phone when a real shop's token is stored (the
  // demo's is never sent), then marks the
  // set-up done and keeps the name as typed. The error text on failure; the
  // set-up is then not marked done.
  QCoro::Task<std::optional<QString>> completeSetup(QString name, QString phone) const;
  // Marks the set-up done; false when the store refused.
  static bool skipSetup();

 private:
  QCoro::Task<ApiResponse> post(QString route, QJsonObject body) const;
  bool isDemoIdentifier(const QString& identifier, const QString& password) const;
};

}  // namespace tallimor
