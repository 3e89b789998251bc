/*
 * Carries out sign-in, sign-up, password reset and shop set-up, turning each outcome into a small
 * result for the screens. Each request uses a client created for that call, and what lasts is kept
 * in the preferences store: the token, the demo flag and the set-up flag. A sign-in tries the demo
 * shortcuts, then posts; only a 200 answer with a token goes on to change this till. From there
 * the order matters: the previous account leaves, the new token is stored, the shop's set-aside
 * work returns, and the state holders are dropped last.
 */
#include "features/auth/data/auth_service.h"

#include "core/network/api_client.h"
#include "core/network/demo/demo_database.h"
#include "core/network/http_transport.h"
#include "core/network/shop_token.h"
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "features/auth/data/logout.h"

#include <QJsonObject>
#include <QUrl>

namespace tallimor {

namespace {
const QString kToken = QStringLiteral("shop_token");
const QString kDemoMode = QStringLiteral("is_demo_mode");
const QString kOnboarded = QStringLiteral("is_onboarding_complete");
const QString kLoginRoute = QStringLiteral("/api/shops/login");
const QString kShopRoute = QStringLiteral("/api/shops/me");

PreferencesStore& prefs() { return *PreferencesStore::instance(); }

// A text field of an object; empty when absent or not a text.
QString textOf(const QJsonValue& object, const char* key) {
  // A value that is not an object converts to an empty one, so a list, a null or a missing "shop"
  // reads as an absent field instead of needing its own check.
  const QJsonValue v = object.toObject().value(QLatin1String(key));
  return v.isString() ? v.toString() : QString();
}

QString kindName(ApiErrorKind kind) {
  switch (kind) {
    case ApiErrorKind::ConnectionError: return QStringLiteral("connection error");
    case ApiErrorKind::ConnectTimeout: return QStringLiteral("connect time-out");
    case ApiErrorKind::ReceiveTimeout: return QStringLiteral("receive time-out");
    case ApiErrorKind::BadResponse: return QStringLiteral("bad response");
    case ApiErrorKind::Cancelled: return QStringLiteral("cancelled");
    case ApiErrorKind::Other: break;
  }
  return QStringLiteral("other");
}

// What a failure may say in the log: never the answer's data, which can hold
// a token, nor the request's body.
void logFailure(const char* what, const ApiException& e) {
  TWARN(lcNetwork) << what << " failed: " << kindName(e.kind) << ", " << e.message << ", "
                   << e.request.method << ' ' << http::redactedAddress(QUrl(e.request.fullUrl))
                   << ", status " << e.statusCode() << ", content type "
                   << QString::fromLatin1(e.response.headers.value("content-type"));
}

QJsonObject loginBody(const QString& identifier, const QString& password) {
  QJsonObject o;
  o.insert(QStringLiteral("identifier"), identifier);
  o.insert(QStringLiteral("password"), password);
  return o;
}

QJsonObject twoFields(const char* k1, const QString& v1, const char* k2, const QString& v2) {
  QJsonObject o;
  o.insert(QLatin1String(k1), v1);
  o.insert(QLatin1String(k2), v2);
  return o;
}

QJsonObject resetBody(const QString& email, const QString& code, const QString& password) {
  QJsonObject o = twoFields("email", email, "code", code);
  o.insert(QStringLiteral("new_password"), password);
  return o;
}

// The stored token when it is a real shop's: the demo's reaches no back end.
QString realShopToken() {
  // Either sign rules the token out: the demo flag, or the demo's own token text even when the
  // flag is off.
  const QString token = prefs().getString(kToken, QString());
  if (prefs().getBool(kDemoMode, false) || token == AuthService::kDemoToken) return QString();
  return token;
}

QMap<QByteArray, QByteArray> bearer(const QString& token) {
  QMap<QByteArray, QByteArray> h;
  h.insert("Authorization", "Bearer " + token.toUtf8());
  return h;
}

// The token of a successful sign-in answer; empty otherwise.
QString signInToken(const ApiResponse& r) {
  // A 200 without a token, or any other status with one, gives an empty text, which the callers
  // take as "not signed in".
  return r.statusCode == 200 ? textOf(r.data, "token") : QString();
}

// The account signed in here leaves when `token` is another one's; holders
// of a container made here are dropped with it.
QCoro::Task<void> leavePreviousAccount(ProviderContainer* ref, QString token) {
  // A fresh token for the shop already signed in is no move, so that shop's records stay on the
  // till and only its token is replaced.
  if (!logout::isAccountMove(token)) co_return;
  // Declared outside the block below because it must live in the coroutine's frame until
  // leaveAccount has finished with the reference to it.
  std::unique_ptr<ProviderContainer> own;
  if (!ref) {
    own = std::make_unique<ProviderContainer>();
    ref = own.get();
  }
  const std::optional<QString> error = co_await logout::leaveAccount(*ref);
  // Throwing skips the caller's remaining steps, so the new token is not stored over an account
  // that could not leave.
  if (error) throw PreferencesError(error->toStdString());
}

void reloadHolders(ProviderContainer* ref) {
  if (ref) logout::dropShopHolders(*ref);
}

// Stores what a sign-in answer brings; true when it carried a token.
bool storeSignIn(const ApiResponse& r) {
  const QString token = signInToken(r);
  if (token.isEmpty()) return false;
  const QJsonValue shop = r.data.toObject().value(QStringLiteral("shop"));
  const QString name = textOf(shop, "name").trimmed();
  const QString phone = textOf(shop, "phone").trimmed();
  QJsonObject values;
  values.insert(kToken, token);
  values.insert(kDemoMode, false);
  // A name or phone that is absent or blank in the answer is left out, so it does not overwrite a
  // stored one with an empty text.
  if (!name.isEmpty()) values.insert(QStringLiteral("rs_businessName"), name);
  if (!phone.isEmpty()) values.insert(QStringLiteral("rs_phoneNumber"), phone);
  if (!prefs().setMany(values)) throw PreferencesError(prefs().lastError().toStdString());
  return true;
}

bool shopHasPhone(const ApiResponse& r) {
  return !textOf(r.data.toObject().value(QStringLiteral("shop")), "phone").isEmpty();
}

// Turns a refused write into an exception, so that signIn reports it through the same handler as
// its other failures.
void setOrThrow(const QString& key, bool value) {
  if (!prefs().setBool(key, value)) throw PreferencesError(prefs().lastError().toStdString());
}

}  // namespace

QString AuthService::loginFailureText(const ApiException& e) {
  const int status = e.statusCode();
  // Status 0 means there is no HTTP answer to read, so the text comes from the kind of failure
  // alone.
  if (status == 0) {
    switch (e.kind) {
      case ApiErrorKind::ConnectionError: return QStringLiteral("Unable to connect to server");
      case ApiErrorKind::ConnectTimeout: return QStringLiteral("Connection timed out");
      case ApiErrorKind::ReceiveTimeout: return QStringLiteral("Server response timed out");
      default: return QStringLiteral("Login failed");
    }
  }
  const QString error = e.errorText();
  // For 401 and 400 the server's own words win over the fixed text. From 500 up they are not shown
  // at all. Any other status without words names its number: a 404 gives "Login failed (404)".
  if (status == 401) return error.isEmpty() ? QStringLiteral("Invalid shop/email/code or password") : error;
  if (status == 400) return error.isEmpty() ? QStringLiteral("Bad Request") : error;
  if (status >= 500) return QStringLiteral("Server error. Please try again.");
  return error.isEmpty() ? QStringLiteral("Login failed (%1)").arg(status) : error;
}

QCoro::Task<ApiResponse> AuthService::post(QString route, QJsonObject body) const {
  ApiClient client;
  client.setTimeouts(connectTimeoutMs, receiveTimeoutMs);
  // Awaited here rather than handing the inner task back: the client is a local of this coroutine
  // and has to outlive the request.
  co_return co_await client.post(route, body);
}

// The code must match exactly and the name matches in any letter case, both whatever the password;
// the user needs its password too. A setting stored as an empty text switches its shortcut off, as
// an empty value is not compared. signIn passes both texts already trimmed.
bool AuthService::isDemoIdentifier(const QString& identifier, const QString& password) const {
  const PreferencesStore& p = prefs();
  const QString code = p.getString(kDemoCodeKey, QStringLiteral("418205"));
  const QString name = p.getString(kDemoNameKey, QStringLiteral("vaxo"));
  const QString user = p.getString(kDemoUserKey, QStringLiteral("quib"));
  const QString pass = p.getString(kDemoPasswordKey, QStringLiteral("quib"));
  const QString lower = identifier.toLower();
  return (!code.isEmpty() && identifier == code) || (!name.isEmpty() && lower == name.toLower()) ||
         (!user.isEmpty() && lower == user.toLower() && password == pass);
}

AuthService::SignIn AuthService::openDemo() const {
  SignIn out;
  const QString stored = prefs().getString(kToken, QString());
  // Checked before anything is written, so a refusal leaves the shop's token in place. With the
  // demo flag already on, the demo may be opened again over itself.
  if (!stored.isEmpty() && !prefs().getBool(kDemoMode, false)) {
    out.kind = SignIn::Kind::DemoRefused;
    out.message = kDemoRefusal;
    return out;
  }
  QJsonObject values;
  values.insert(kDemoMode, true);
  values.insert(kToken, kDemoToken);
  if (!prefs().setMany(values)) {
    TWARN(lcStorage) << "Demo: the preferences could not be written: " << prefs().lastError();
    out.kind = SignIn::Kind::Failed;
    out.message = QStringLiteral("The demo could not be opened: ") + prefs().lastError();
    return out;
  }
  DemoDatabase::initializeIfEmpty();
  // Comes after the preferences and the sample store are ready, so holders built again from here
  // on read the demo's data.
  reloadHolders(ref);
  out.kind = SignIn::Kind::Demo;
  return out;
}

QCoro::Task<AuthService::SignIn> AuthService::signIn(QString identifier, QString password) const {
  // A coroutine's frame keeps only the pointer to its object, not the object. The copy lets the
  // service go away while a request is running; the other coroutines below that copy it do so for
  // the same reason.
  const AuthService self = *this;
  identifier = identifier.trimmed();
  password = password.trimmed();
  SignIn out;
  if (identifier.isEmpty()) co_return out;
  try {
    // Tested before the request, so a demo identifier does not reach the server even when the demo
    // is then refused.
    if (self.isDemoIdentifier(identifier, password)) co_return self.openDemo();
    const ApiResponse r = co_await self.post(kLoginRoute, loginBody(identifier, password));
    TLOG(lcNetwork) << "Login success. Status code: " << r.statusCode;
    const QString token = signInToken(r);
    if (token.isEmpty()) {
      out.kind = SignIn::Kind::NoAction;
      co_return out;
    }
    // Must come before the token is stored. The logout clears the token key, which would wipe the
    // new one, and it labels the folders of unsent work with the shop of the token it finds, which
    // would then be the wrong shop.
    co_await leavePreviousAccount(self.ref, token);
    storeSignIn(r);
    // Waits until the old account has left, since the logout would clear queues laid back earlier.
    // A token without a readable shop id takes nothing back.
    co_await logout::takeBackSetAside(shopIdFromToken(token));
    // When another account has just left, its set-up flag was cleared with it, so the phone in the
    // answer decides alone. The flag counts when the same shop signs in again: its set-up stays
    // done even if the answer brings no phone.
    if (prefs().getBool(kOnboarded, false) || shopHasPhone(r)) {
      setOrThrow(kOnboarded, true);
      out.kind = SignIn::Kind::Home;
    } else {
      out.kind = SignIn::Kind::Onboarding;
    }
    // Follows the last write, so that holders do not reload from a half-changed store.
    reloadHolders(self.ref);
  } catch (const ApiException& e) {
    logFailure("Login", e);
    out.kind = SignIn::Kind::Failed;
    out.message = loginFailureText(e);
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Generic exception during login: " << e.what();
    out.kind = SignIn::Kind::Failed;
    out.message = QStringLiteral("Login failed: ") + QString::fromUtf8(e.what());
  }
  co_return out;
}

AuthService::SignUpChecks AuthService::checkSignUp(const QString& shopName, const QString& ownerName,
                                                   const QString& email, const QString& password) {
  const QString required = QStringLiteral("Required");
  SignUpChecks c;
  if (shopName.isEmpty()) c.shopName = required;
  if (ownerName.isEmpty()) c.ownerName = required;
  // Each field gets one message at most. The address only has to contain an "@": "a@b" passes,
  // "ab" does not.
  if (email.isEmpty()) c.email = required;
  else if (!email.contains(QLatin1Char('@'))) c.email = QStringLiteral("Enter a valid email");
  // An empty password gets this message too, not "Required". Five characters fail and six pass.
  if (password.size() < 6) c.password = QStringLiteral("Min 6 characters");
  return c;
}

QCoro::Task<AuthService::SignUp> AuthService::signUp(QString shopName, QString email, QString password) const {
  const AuthService self = *this;
  shopName = shopName.trimmed();
  email = email.trimmed();
  password = password.trimmed();
  SignUp out;
  try {
    QJsonObject body = twoFields("name", shopName, "email", email);
    body.insert(QStringLiteral("password"), password);
    const ApiResponse reg = co_await self.post(QStringLiteral("/api/shops/register"), body);
    // Leaves with the default NoAction: a success other than 201 is not taken as a registration,
    // and no sign-in is tried.
    if (reg.statusCode != 201) co_return out;
    // The token is taken from this second request, not from the registration's answer. It signs in
    // with a "name" field, where signIn sends "identifier".
    const ApiResponse login = co_await self.post(kLoginRoute, twoFields("name", shopName, "password", password));
    const QString token = textOf(login.data, "token");
    if (login.statusCode != 200 || token.isEmpty()) co_return out;
    co_await leavePreviousAccount(self.ref, token);
    // Unlike signIn, this stores no name or phone from the answer and does not look at the set-up
    // flag: a new shop goes to the set-up form.
    QJsonObject values;
    values.insert(kToken, token);
    values.insert(kDemoMode, false);
    if (!prefs().setMany(values)) throw PreferencesError(prefs().lastError().toStdString());
    reloadHolders(self.ref);
    out.kind = SignUp::Kind::Onboarding;
  } catch (const ApiException& e) {
    logFailure("Registration", e);
    const QString error = e.errorText();
    const QString code = e.response.data.isObject() ? textOf(e.response.data, "code") : QString();
    // Either sign is enough, the code or the wording. The result then carries no message, as the
    // kind already says what happened.
    if (code == QStringLiteral("EMAIL_EXISTS") || error.contains(QStringLiteral("Email already registered"))) {
      out.kind = SignUp::Kind::AccountExists;
    } else {
      out.kind = SignUp::Kind::Failed;
      out.message = error.isEmpty() ? QStringLiteral("Registration failed") : error;
    }
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Registration failed: " << e.what();
    out.kind = SignUp::Kind::Failed;
    out.message = QStringLiteral("Registration failed: ") + QString::fromUtf8(e.what());
  }
  co_return out;
}

// An ApiException becomes the error text. Anything else thrown is not caught here and reaches the
// awaiting caller; verifyAndReset behaves the same way.
QCoro::Task<AuthService::Reset> AuthService::sendResetCode(QString email) const {
  const AuthService self = *this;
  Reset out;
  email = email.trimmed();
  if (email.isEmpty()) co_return out;
  QJsonObject body;
  body.insert(QStringLiteral("email"), email);
  try {
    const ApiResponse r = co_await self.post(QStringLiteral("/api/shops/forgot-password/send-code"), body);
    out.done = r.statusCode == 200;
  } catch (const ApiException& e) {
    logFailure("Sending the reset code", e);
    const QString error = e.errorText();
    out.error = error.isEmpty() ? QStringLiteral("Failed to send code") : error;
  }
  co_return out;
}

QCoro::Task<AuthService::Reset> AuthService::verifyAndReset(QString email, QString code, QString newPassword) const {
  const AuthService self = *this;
  Reset out;
  code = code.trimmed();
  newPassword = newPassword.trimmed();
  // A blank code or password ends here with neither done nor an error, and nothing is sent. The
  // email is not checked, only trimmed on its way out.
  if (code.isEmpty() || newPassword.isEmpty()) co_return out;
  try {
    const ApiResponse r = co_await self.post(QStringLiteral("/api/shops/forgot-password/verify-and-reset"),
                                             resetBody(email.trimmed(), code, newPassword));
    out.done = r.statusCode == 200;
  } catch (const ApiException& e) {
    logFailure("Password reset", e);
    const QString error = e.errorText();
    out.error = error.isEmpty() ? QStringLiteral("Reset failed") : error;
  }
  co_return out;
}

QCoro::Task<std::optional<AuthService::ShopDetails>> AuthService::fetchShopDetails() const {
  const AuthService self = *this;
  const QString token = realShopToken();
  if (token.isEmpty()) co_return std::nullopt;
  try {
    ApiClient client;
    client.setTimeouts(self.connectTimeoutMs, self.receiveTimeoutMs);
    const ApiResponse r = co_await client.get(kShopRoute, QUrlQuery(), bearer(token));
    // A 200 whose body is not an object counts as no details. An object without a name or phone
    // still gives a result, with empty texts.
    if (r.statusCode != 200 || !r.data.isObject()) co_return std::nullopt;
    ShopDetails d;
    d.name = textOf(r.data, "name");
    d.phone = textOf(r.data, "phone");
    co_return d;
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Error fetching shop details: " << e.what();
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthService::completeSetup(QString name, QString phone) const {
  const AuthService self = *this;
  try {
    // Without a real shop's token the request is skipped and the set-up is completed on this till
    // alone.
    const QString token = realShopToken();
    if (!token.isEmpty()) {
      ApiClient client;
      client.setTimeouts(self.connectTimeoutMs, self.receiveTimeoutMs);
      // The answer itself is not examined; an exception is what stops the steps below. Sending
      // before storing keeps the set-up flag unset when the request fails.
      co_await client.put(kShopRoute, twoFields("name", name.trimmed(), "phone", phone.trimmed()), QUrlQuery(),
                          bearer(token));
    }
    QJsonObject values;
    values.insert(kOnboarded, true);
    // Kept as typed, while the request above trims: " Kiosk " is sent as "Kiosk" and stored with
    // its blanks.
    values.insert(QStringLiteral("business_name"), name);
    if (!prefs().setMany(values)) throw PreferencesError(prefs().lastError().toStdString());
  } catch (const ApiException& e) {
    logFailure("Saving the shop details", e);
    co_return QStringLiteral("Failed to save details: ") + e.message;
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Saving the shop details failed: " << e.what();
    co_return QStringLiteral("Failed to save details: ") + QString::fromUtf8(e.what());
  }
  co_return std::nullopt;
}

// Sends nothing, and hands a refused write back as false instead of throwing as setOrThrow does.
bool AuthService::skipSetup() { return prefs().setBool(kOnboarded, true); }

}  // namespace tallimor
