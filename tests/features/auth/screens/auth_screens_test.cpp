/*
 * Drives the sign-in, sign-up, password reset, legal text and shop set-up screens with simulated
 * clicks and keys, while a scripted back end plays the server. A test sets a root route, scripts
 * the answers it needs before the click that sends the request, then waits for the screen to
 * settle. Results are read from the page on top of the navigator, the snack bar, the stored
 * preferences and the back end's request log. Delayed answers hold a request open so that a test
 * can act while it waits.
 */
#include "features/auth/dialogs/reset_password_dialog.h"
#include "features/auth/screens/auth_selection_screen.h"
#include "features/auth/screens/legal_document_screen.h"
#include "features/auth/screens/login_screen.h"
#include "features/auth/screens/onboarding_screen.h"
#include "features/auth/screens/signup_screen.h"
#include "core/widgets/routes.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/form_field.h"
#include "features/auth/screens/auth_screen_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;
// Shared by the scripted answers and the request count, so both speak of the same endpoint.
const QString kLogin = QStringLiteral("/api/shops/login");

// Adds the steps these tests share to the general screen fixture, which supplies the navigator,
// the scripted back end, the preferences and the snack bar readers.
class AuthScreensTest : public test::ScreenTest {
 protected:
  // Compares class names as text, with their namespace, because that is how Qt's meta-object
  // reports them. Renaming either page or moving it to another namespace still compiles but makes
  // this return false.
  bool onHome() const {
    const QByteArray name = nav->top()->metaObject()->className();
    return name == "tallimor::HomeScreen" || name == "tallimor::PlaceholderPage";
  }
  // Goes through the choice screen instead of setting the sign-in as root, so that Back has a page
  // to return to. Setting the root first also lets a test call this again, as the loop over
  // successful answers does.
  LoginScreen* openLogin() {
    nav->setRoot(routes::authSelection(*ref));
    QTest::mouseClick(nav->findChild<QPushButton*>(QStringLiteral("SignInWithEmail")), Qt::LeftButton);
    return top<LoginScreen>();
  }
  // Replaces what the field held, then sends real key events, so the field reacts as it would to a
  // user. Calling setText would skip the textEdited signal, input masks and validators.
  static void type(FormField* f, const QString& text) {
    f->lineEdit()->clear();
    QTest::keyClicks(f->lineEdit(), text);
  }
  template <typename T>
  static T* findIn(QWidget* w, const char* name) {
    // Looks through the whole tree below the widget by object name and gives null when nothing of
    // that type and name is there.
    return w->findChild<T*>(QString::fromLatin1(name));
  }
};

TEST_F(AuthScreensTest, ChoiceOpensSignInAndSignUpAndBackReturnsToIt) {
  nav->setRoot(routes::authSelection(*ref));
  shot(QStringLiteral("auth-selection-default"));
  LoginScreen* login = openLogin();
  ASSERT_TRUE(login);
  // Lets pending layout and paint events run, so the picture shows the screen as laid out.
  QApplication::processEvents();
  shot(QStringLiteral("auth-login-empty"));
  QTest::mouseClick(findIn<QToolButton>(login, "BackButton"), Qt::LeftButton);
  ASSERT_TRUE(top<AuthSelectionScreen>());
  QTest::mouseClick(findIn<QPushButton>(nav->top(), "OutlinedButton"), Qt::LeftButton);
  ASSERT_TRUE(top<SignupScreen>());
  QApplication::processEvents();
  QTest::mouseClick(findIn<QToolButton>(nav->top(), "BackButton"), Qt::LeftButton);
  EXPECT_TRUE(top<AuthSelectionScreen>());
  // One page left means that both Back presses removed their screen and did not put a second
  // choice on top.
  EXPECT_EQ(nav->count(), 1);
}

TEST_F(AuthScreensTest, FailedSignInShowsTheTableTextKeepsFieldsAndClearsBusy) {
  LoginScreen* login = openLogin();
  QTest::mouseClick(login->signInButton(), Qt::LeftButton);  // empty identifier: nothing
  EXPECT_EQ(backend.requestCount(), 0);
  EXPECT_FALSE(login->isBusy());

  ScriptedResponse refused = ScriptedResponse::json(401, QJsonObject{{"error", "Wrong password"}});
  // The delay keeps the request open while the busy state is checked and Enter is pressed again.
  // With an immediate answer those checks could come too late.
  refused.delayMs = 300;
  backend.once("POST", kLogin, refused);
  type(login->identifierField(), QStringLiteral("rosa@example.com"));
  type(login->passwordField(), QStringLiteral("secret1"));
  QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(login->isBusy());
  EXPECT_FALSE(login->signInButton()->isEnabled());
  QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return);  // a second Enter while busy
  ASSERT_TRUE(test::waitUntil([&] { return !login->isBusy(); }));
  // Two presses of Enter but one request: the second was ignored because the screen was busy.
  EXPECT_EQ(backend.requestsTo("POST", kLogin).size(), 1);
  // The text comes from the answer's "error" value, so the server's own wording reaches the user.
  EXPECT_EQ(snackText(), QStringLiteral("Wrong password"));
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  EXPECT_EQ(login->identifierField()->text(), QStringLiteral("rosa@example.com"));
  EXPECT_EQ(login->passwordField()->text(), QStringLiteral("secret1"));
  // The refusal must not reveal the password; only the eye button below does that.
  EXPECT_TRUE(login->passwordField()->textHidden());
  shot(QStringLiteral("auth-login-refused"));
  QTest::mouseClick(login->passwordField()->eyeButton(), Qt::LeftButton);
  EXPECT_FALSE(login->passwordField()->textHidden());
}

// The shop in the answer decides where a sign-in leads. One that has a phone opens home, and one
// with only a name goes to the set-up first. Both ways must drop the choice and the sign-in from
// the stack.
TEST_F(AuthScreensTest, SuccessLeavesNoWayBack) {
  struct Case { QJsonObject answer; bool home; };
  const Case cases[] = {
      {QJsonObject{{"token", "t1"}, {"shop", QJsonObject{{"phone", "555"}}}}, true},
      {QJsonObject{{"token", "t2"}, {"shop", QJsonObject{{"name", "Rosa"}}}}, false},
  };
  // Set up once before the loop, since either case may ask for the shop after signing in.
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{}));
  for (const Case& c : cases) {
    // Removes what the previous case's sign-in stored, so the second case starts signed out.
    prefs().clear();
    LoginScreen* login = openLogin();
    backend.once("POST", kLogin, ScriptedResponse::json(c.answer));
    type(login->identifierField(), QStringLiteral("rosa"));
    type(login->passwordField(), QStringLiteral("pw"));
    QTest::mouseClick(login->signInButton(), Qt::LeftButton);
    // Asks the navigator each time and leaves the login pointer alone, as a successful sign-in
    // takes that screen away.
    ASSERT_TRUE(test::waitUntil([&] { return !top<LoginScreen>(); }));
    EXPECT_EQ(onHome(), c.home);
    EXPECT_EQ(top<OnboardingScreen>() != nullptr, !c.home);
    // The stack held the choice and the sign-in, so a count of one shows that both were replaced
    // and not merely covered.
    EXPECT_EQ(nav->count(), 1);
  }
}

// Back pressed while the sign-in waits: the shop is signed in and stored all
// the same, so the till goes on to it rather than staying on the screen below.
TEST_F(AuthScreensTest, ASignInAnsweredAfterBackWasPressedStillLeadsToItsShop) {
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{}));
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"token", "t2"}, {"shop", QJsonObject{{"name", "Rosa"}}}});
  // Long enough for the Back click below to land before the answer does.
  slow.delayMs = 400;
  backend.once("POST", kLogin, slow);
  LoginScreen* login = openLogin();
  type(login->identifierField(), QStringLiteral("rosa"));
  type(login->passwordField(), QStringLiteral("pw"));
  QTest::mouseClick(login->signInButton(), Qt::LeftButton);
  QTest::mouseClick(findIn<QToolButton>(login, "BackButton"), Qt::LeftButton);
  // Back alone can already satisfy this wait, so the next line waits separately for the set-up
  // screen that the late answer opens. This shop has no phone, which is why it is the set-up and
  // not home.
  ASSERT_TRUE(test::waitUntil([&] { return !top<LoginScreen>(); }));
  EXPECT_TRUE(waitForTop<OnboardingScreen>()) << nav->top()->metaObject()->className();
  EXPECT_EQ(nav->count(), 1);
}

// This identifier opens the demo with the password left empty. The same click is tried twice,
// first with a shop token stored and then without, and neither may reach the back end.
TEST_F(AuthScreensTest, DemoOpensHomeAndIsRefusedOverARealShop) {
  LoginScreen* login = openLogin();
  // A stored token is what marks a shop as signed in here; no sign-in has to be played for it.
  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("real"));
  type(login->identifierField(), QStringLiteral("418205"));
  QTest::mouseClick(login->signInButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !login->isBusy(); }));
  EXPECT_EQ(snackText(), QStringLiteral("Log out before opening the demo."));
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);

  prefs().remove(QStringLiteral("shop_token"));
  // The identifier is still in its field after the refusal, so the second click needs no typing.
  QTest::mouseClick(login->signInButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return onHome(); }));
  EXPECT_EQ(nav->count(), 1);
  EXPECT_EQ(snackText(), QStringLiteral("Offline Demo Mode Activated!"));
  // Covers the refusal and the opening together: the demo is decided on the device.
  EXPECT_EQ(backend.requestCount(), 0);
}

// The choice's own way into the demo, without knowing its identifiers: the
// same rules as typing them (refused over a signed-in shop, nothing sent).
TEST_F(AuthScreensTest, TryTheDemoOnTheChoiceOpensTheSampleShopAndIsRefusedOverARealShop) {
  nav->setRoot(routes::authSelection(*ref));
  auto* demo = findIn<QPushButton>(nav->top(), "TryTheDemo");
  ASSERT_TRUE(demo);
  EXPECT_EQ(demo->text(), QStringLiteral("Try the demo"));
  EXPECT_TRUE(demo->isVisible());
  shot(QStringLiteral("auth-selection-with-demo"));

  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("real"));
  QTest::mouseClick(demo, Qt::LeftButton);
  EXPECT_TRUE(top<AuthSelectionScreen>());
  EXPECT_EQ(snackText(), QStringLiteral("Log out before opening the demo."));
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  // A refusal must change nothing: the demo flag stays unset and the real shop's token keeps its
  // value.
  EXPECT_FALSE(prefs().getBool(QStringLiteral("is_demo_mode"), false));
  EXPECT_EQ(prefs().getString(QStringLiteral("shop_token"), QString()), QStringLiteral("real"));

  prefs().remove(QStringLiteral("shop_token"));
  // The button found earlier can be clicked again because the refusal left the same screen on top.
  QTest::mouseClick(demo, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return onHome(); }));
  EXPECT_EQ(nav->count(), 1);
  EXPECT_EQ(snackText(), QStringLiteral("Offline Demo Mode Activated!"));
  EXPECT_TRUE(prefs().getBool(QStringLiteral("is_demo_mode"), false));
  // Entering the demo stores a token under the key a real shop uses, next to the flag that tells
  // the two apart.
  EXPECT_EQ(prefs().getString(QStringLiteral("shop_token"), QString()), QStringLiteral("sample_jwt"));
  EXPECT_EQ(backend.requestCount(), 0);
}

// Walks one dialog through an empty e-mail, a sent code, a refused code and an accepted one. The
// e-mail typed in the first step has to survive, hidden, until the last request.
TEST_F(AuthScreensTest, ResetDialogTakesTwoStepsAndKeepsTheEmail) {
  LoginScreen* login = openLogin();
  QTest::mouseClick(findIn<QPushButton>(login, "ForgotPassword"), Qt::LeftButton);
  // The dialog is a child of the login screen, so it is searched for there and not on the
  // navigator.
  auto* dialog = login->findChild<ResetPasswordDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->title(), QStringLiteral("Reset Password"));
  QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
  EXPECT_EQ(backend.requestCount(), 0);

  backend.once("POST", "/api/shops/forgot-password/send-code", ScriptedResponse::json(QJsonObject{}));
  // The blanks on both sides are deliberate: the last check of this test expects the address
  // without them.
  type(dialog->emailField(), QStringLiteral(" rosa@example.com "));
  QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
  // Waits for both conditions, since the main button is clicked again soon and must not be met
  // while busy.
  ASSERT_TRUE(test::waitUntil([&] { return dialog->step() == 2 && !dialog->isBusy(); }));
  EXPECT_EQ(dialog->title(), QStringLiteral("Verify & Reset"));
  // Qt reads a single ampersand in a button's text as a shortcut mark, so the button needs two to
  // show one. The title above holds just one.
  EXPECT_EQ(dialog->mainButton()->text(), QStringLiteral("Verify && Reset"));
  EXPECT_EQ(snackText(), QStringLiteral("Verification code sent!"));
  EXPECT_TRUE(dialog->codeField()->isVisible());
  EXPECT_FALSE(dialog->emailField()->isVisible());
  test::saveShot(*dialog, QStringLiteral("auth-reset-step2"));

  backend.once("POST", "/api/shops/forgot-password/verify-and-reset",
               ScriptedResponse::json(400, QJsonObject{{"error", "Invalid code"}}));
  type(dialog->codeField(), QStringLiteral("123456"));
  type(dialog->newPasswordField(), QStringLiteral("newpass1"));
  QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return snackText() == QStringLiteral("Invalid code"); }));
  // A refused code keeps the dialog on its second step, so the user can correct it without asking
  // for another.
  EXPECT_EQ(dialog->step(), 2);

  backend.once("POST", "/api/shops/forgot-password/verify-and-reset", ScriptedResponse::json(QJsonObject{}));
  // A QPointer turns null when its object is destroyed, so the wait can watch the dialog close
  // without touching a dangling pointer.
  QPointer<ResetPasswordDialog> alive(dialog);
  // Code and new password are still filled in from the refused try, so this click sends them
  // again.
  QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return alive.isNull(); }));
  EXPECT_EQ(snackText(), QStringLiteral("Password reset successfully! You can now login."));
  // Two requests went to this path; the last is the accepted one.
  const auto body = backend.requestsTo("POST", "/api/shops/forgot-password/verify-and-reset").last().json().toObject();
  EXPECT_EQ(body.value("email").toString(), QStringLiteral("rosa@example.com"));
}

// Checks the order in which the form objects: the fields first, then the terms, and no request
// until both are satisfied.
TEST_F(AuthScreensTest, SignUpFormChecksAndTermsMessage) {
  nav->setRoot(routes::signup(*ref));
  auto* s = top<SignupScreen>();
  QTest::mouseClick(s->createButton(), Qt::LeftButton);
  EXPECT_EQ(s->shopNameField()->error(), QStringLiteral("Required"));
  EXPECT_EQ(s->ownerNameField()->error(), QStringLiteral("Required"));
  EXPECT_EQ(s->emailField()->error(), QStringLiteral("Required"));
  EXPECT_EQ(s->passwordField()->error(), QStringLiteral("Min 6 characters"));
  EXPECT_EQ(findIn<QPushButton>(s, "TermsLink")->text(), QStringLiteral("Terms && Conditions"));
  shot(QStringLiteral("auth-signup-errors"));

  type(s->shopNameField(), QStringLiteral("Rosa"));
  type(s->ownerNameField(), QStringLiteral("Rosa Diaz"));
  type(s->emailField(), QStringLiteral("rosa@example.com"));
  // Five letters and a blank make six characters. The password passes the minimum of six only
  // because the blank is counted, so trimming it before the check would bring the error back.
  type(s->passwordField(), QStringLiteral("abcde "));
  QTest::mouseClick(s->createButton(), Qt::LeftButton);
  EXPECT_EQ(s->passwordField()->error(), QString());
  EXPECT_EQ(snackText(), QStringLiteral("You must agree to the Terms & Conditions and Privacy Policy."));
  EXPECT_EQ(backend.requestCount(), 0);

  // A legal text and back: the form is as it was.
  s->termsBox()->setChecked(true);
  QTest::mouseClick(findIn<QPushButton>(s, "PrivacyLink"), Qt::LeftButton);
  auto* legal = top<LegalDocumentScreen>();
  ASSERT_TRUE(legal);
  EXPECT_TRUE(findIn<QLabel>(legal, "LegalText")->text().contains(QStringLiteral("What we collect")));
  shot(QStringLiteral("auth-legal-privacy"));
  QTest::mouseClick(findIn<QToolButton>(legal, "BackButton"), Qt::LeftButton);
  // Compares pointers: the very same form must come back, since a rebuilt one would have lost its
  // text and its tick.
  ASSERT_EQ(top<SignupScreen>(), s);
  EXPECT_TRUE(s->termsBox()->isChecked());
  EXPECT_EQ(s->emailField()->text(), QStringLiteral("rosa@example.com"));
}

// Plays two ways a registration can end without a signed-in shop: the e-mail is already known, or
// the shop is registered but its sign-in is refused.
TEST_F(AuthScreensTest, EmailExistsOffersLoginInPlaceOfSignUp) {
  nav->setRoot(routes::authSelection(*ref));
  nav->push(routes::signup(*ref));
  auto* s = top<SignupScreen>();
  type(s->shopNameField(), QStringLiteral("Rosa"));
  type(s->ownerNameField(), QStringLiteral("Rosa Diaz"));
  type(s->emailField(), QStringLiteral("rosa@example.com"));
  type(s->passwordField(), QStringLiteral("abcdef"));
  s->termsBox()->setChecked(true);
  backend.once("POST", "/api/shops/register",
               ScriptedResponse::json(409, QJsonObject{{"error", "x"}, {"code", "EMAIL_EXISTS"}}));
  QTest::mouseClick(s->createButton(), Qt::LeftButton);
  AppDialog* dialog = nullptr;
  // The lambda assigns the dialog it finds to the outer variable, so the lines below can use it
  // once the wait succeeds.
  ASSERT_TRUE(test::waitUntil([&] { return (dialog = s->findChild<AppDialog*>()) != nullptr; }));
  EXPECT_EQ(dialog->text(), QStringLiteral("An account with this email already exists. Please login instead."));
  test::saveShot(*dialog, QStringLiteral("auth-signup-account-exists"));
  QPushButton* loginButton = nullptr;
  // The button is found by its visible label, so a change of wording fails at the check after the
  // loop.
  for (auto* b : dialog->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Login")) loginButton = b;
  ASSERT_TRUE(loginButton);
  QTest::mouseClick(loginButton, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return top<LoginScreen>() != nullptr; }));
  // Sign-in took the place of sign-up. Had it been pushed on top, the count would be three.
  EXPECT_EQ(nav->count(), 2);  // the choice stays below

  // Registered, but the sign-in after it failed: stays with its message.
  nav->replace(routes::signup(*ref));
  // Fetched again, because the earlier pointer belongs to the form that the sign-in replaced.
  s = top<SignupScreen>();
  type(s->shopNameField(), QStringLiteral("Rosa"));
  type(s->ownerNameField(), QStringLiteral("Rosa Diaz"));
  type(s->emailField(), QStringLiteral("rosa@example.com"));
  type(s->passwordField(), QStringLiteral("abcdef"));
  s->termsBox()->setChecked(true);
  backend.once("POST", "/api/shops/register", ScriptedResponse::json(201, QJsonObject{}));
  // The form signs in by itself after registering, so one click uses up both scripted answers.
  backend.once("POST", kLogin, ScriptedResponse::json(403, QJsonObject{{"error", "Shop pending approval"}}));
  QTest::mouseClick(s->createButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !s->isBusy(); }));
  EXPECT_EQ(snackText(), QStringLiteral("Shop pending approval"));
  EXPECT_EQ(top<SignupScreen>(), s);
  EXPECT_EQ(s->shopNameField()->text(), QStringLiteral("Rosa"));
}

// Follows the set-up screen through a slow prefill, a missing shop type, a failed save and a skip.
TEST_F(AuthScreensTest, LateSetUpPrefillKeepsWhatWasTyped) {
  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok"));
  ScriptedResponse late = ScriptedResponse::json(QJsonObject{{"name", "Server Name"}, {"phone", "999"}});
  // Leaves time to type the name before the server's copy of the shop arrives.
  late.delayMs = 300;
  backend.once("GET", "/api/shops/me", late);
  nav->setRoot(routes::onboarding(*ref));
  auto* o = top<OnboardingScreen>();
  QTest::keyClicks(o->nameField()->lineEdit(), QStringLiteral("My Cafe"));
  // The phone was left empty, so its filling in shows that the prefill has arrived; only then does
  // checking the name prove anything.
  ASSERT_TRUE(test::waitUntil([&] { return o->phoneField()->text() == QStringLiteral("999"); }));
  EXPECT_EQ(o->nameField()->text(), QStringLiteral("My Cafe"));

  QTest::mouseClick(o->completeButton(), Qt::LeftButton);
  EXPECT_EQ(o->typeError()->text(), QStringLiteral("Required"));
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/shops/me").isEmpty());
  shot(QStringLiteral("auth-onboarding-type-required"));

  o->typeBox()->setCurrentIndex(0);
  backend.once("PUT", "/api/shops/me", ScriptedResponse::json(401, QJsonObject{{"error", "expired"}}));
  QTest::mouseClick(o->completeButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !o->isLoading(); }));
  // Checks only the fixed beginning, leaving the wording of the cause free.
  EXPECT_TRUE(snackText().startsWith(QStringLiteral("Failed to save details: ")));
  EXPECT_EQ(top<OnboardingScreen>(), o);
  // A failed save must not write the key at all, or the set-up would count as done.
  EXPECT_FALSE(prefs().contains(QStringLiteral("is_onboarding_complete")));

  QTest::mouseClick(o->skipButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return onHome(); }));
  EXPECT_TRUE(prefs().getBool(QStringLiteral("is_onboarding_complete"), false));
  // The one request is the failed save; skipping finishes the set-up without sending another.
  EXPECT_EQ(backend.requestsTo("PUT", "/api/shops/me").size(), 1);
}

TEST_F(AuthScreensTest, LongLegalTextScrolls) {
  nav->setRoot(routes::authSelection(*ref));
  nav->push(routes::legalDocument(*ref, QStringLiteral("Terms & Conditions"), QStringLiteral(":/legal/terms.txt")));
  // Makes the window small enough for the text to overflow, whatever size the fixture gave it.
  nav->resize(500, 400);
  // The scroll range is worked out during layout, so pending events must run before it is read.
  QApplication::processEvents();
  auto* scroll = nav->top()->findChild<QScrollArea*>(QStringLiteral("LegalScroll"));
  ASSERT_TRUE(scroll);
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  shot(QStringLiteral("auth-legal-terms"));
}

}  // namespace
}  // namespace tallimor
