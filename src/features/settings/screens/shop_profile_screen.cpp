/*
 * Builds the shop profile form and runs its three jobs: loading, saving and uploading a logo. A
 * stack holds a progress page and the form, and the page on show is itself the busy state. Each
 * job is a coroutine that owns a copy of the editor and holds the screen by QPointer, so it can
 * outlive the screen and checks for it after every wait. The texts that loading fills in are kept,
 * and a save hands them to the editor next to what is typed now. A finished save or a linked logo
 * makes the shared profile provider fetch again, and its change signal redraws the logo.
 */
#include "features/settings/screens/shop_profile_screen.h"

#include "core/network/api_client.h"
#include "core/network/api_constants.h"
#include "core/network/not_delivered.h"
#include "core/platform/ui/image_picker.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "core/widgets/api_image.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// Side of the logo button and of the image in it, in pixels. The 60px radius in the button's style
// sheet is half of this and has to follow a change here.
constexpr int kLogo = 120;

// The back end's own words when it answered; what went wrong otherwise.
QString failureOf(std::exception_ptr failure) {
  // Rethrowing is the way to look at the type behind an exception_ptr. A null pointer, an
  // ApiException without a status code and any other exception all fall through to
  // describeException.
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    if (e.statusCode()) return not_delivered::reasonOf(e);
  } catch (...) {
  }
  return describeException(failure);
}

}  // namespace

ShopProfileScreen::ShopProfileScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), editor_(ref.readShared(apiClientProvider)) {
  setObjectName(QStringLiteral("ShopProfileScreen"));
  QVBoxLayout* column = pushedScreenFrame(this, nav_, QStringLiteral("Shop Profile")).column;

  stack_ = new QStackedWidget(this);
  auto* progress = new QWidget(stack_);
  auto* progressLayout = new QVBoxLayout(progress);
  progressLayout->addStretch();
  progressLayout->addWidget(new BusyRing(36, progress), 0, Qt::AlignCenter);
  progressLayout->addStretch();
  // Added first and so index 0, the number busy() and setBusy() count on; the form added below
  // becomes index 1.
  stack_->addWidget(progress);

  auto* scroll = new QScrollArea(stack_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // No parent yet: setWidget() below hands the form to the scroll area, which owns it from then
  // on.
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("ShopProfileForm"));
  auto* fields = new QVBoxLayout(form);
  fields->setContentsMargins(24, 20, 24, 20);
  fields->setSpacing(12);

  logo_ = new QToolButton(form);
  logo_->setObjectName(QStringLiteral("ShopLogo"));
  logo_->setFixedSize(kLogo, kLogo);
  logo_->setCursor(Qt::PointingHandCursor);
  // The mask cuts both drawing and clicks to the circle, and it cuts the square image placed
  // inside the button as well.
  logo_->setMask(QRegion(0, 0, kLogo, kLogo, QRegion::Ellipse));
  logo_->setStyleSheet(QStringLiteral("QToolButton{background:#E2E8F0;border:none;border-radius:60px;font-size:34px;color:#64748B;}"));
  connect(logo_, &QToolButton::clicked, this, &ShopProfileScreen::pickImage);
  fields->addWidget(logo_, 0, Qt::AlignHCenter);
  upload_ = new QPushButton(QStringLiteral("\u2B06  Upload Shop Logo"), form);
  upload_->setObjectName(QStringLiteral("UploadLogo"));
  upload_->setFlat(true);
  upload_->setMinimumHeight(40);  // a finger's height, as every target
  upload_->setCursor(Qt::PointingHandCursor);
  connect(upload_, &QPushButton::clicked, this, &ShopProfileScreen::pickImage);
  fields->addWidget(upload_, 0, Qt::AlignHCenter);

  name_ = new FormField(QStringLiteral("Shop Name"), QStringLiteral("\U0001F3EA"), {}, form);
  phone_ = new FormField(QStringLiteral("Phone Number"), QStringLiteral("\U0001F4DE"), {}, form);
  email_ = new FormField(QStringLiteral("Email Address"), QStringLiteral("\u2709"), {}, form);
  fields->addWidget(name_);
  fields->addWidget(phone_);
  fields->addWidget(email_);
  auto* addressLabel = new QLabel(QStringLiteral("\U0001F4CD  Shop Address"), form);
  fields->addWidget(addressLabel);
  address_ = new QPlainTextEdit(form);
  address_->setObjectName(QStringLiteral("ShopAddress"));
  // Room for three lines plus 18 pixels: a line spacing of 16 gives 3 * 16 + 18 = 66.
  address_->setFixedHeight(address_->fontMetrics().lineSpacing() * 3 + 18);
  fields->addWidget(address_);
  save_ = new QPushButton(QStringLiteral("Save Profile"), form);
  save_->setObjectName(QStringLiteral("SaveProfile"));
  save_->setProperty("variant", QStringLiteral("primary"));
  save_->setMinimumHeight(44);
  save_->setStyleSheet(QStringLiteral("QPushButton{background:#1E293B;color:white;border-radius:8px;font-weight:bold;}"));
  connect(save_, &QPushButton::clicked, this, &ShopProfileScreen::saveProfile);
  fields->addWidget(save_);
  fields->addStretch();
  scroll->setWidget(form);
  stack_->addWidget(scroll);
  column->addWidget(stack_, 1);

  // The signal tells only of later changes, so refreshLogo() is also called once by hand for the
  // profile that may be there already.
  connect(&ref_.read(shopProfileProvider), &StateNotifierBase::changed, this, &ShopProfileScreen::refreshLogo);
  refreshLogo();
  // Busy goes first: a QCoro task runs at once up to its first real wait, so a load that ended
  // without waiting would otherwise have its setBusy(false) overwritten.
  setBusy(true);
  loadProfile();
}

bool ShopProfileScreen::busy() const { return stack_->currentIndex() == 0; }

void ShopProfileScreen::setBusy(bool busy) { stack_->setCurrentIndex(busy ? 0 : 1); }

void ShopProfileScreen::refreshLogo() {
  // The old views stay children until the event loop deletes them. A new view is stacked above
  // them meanwhile, and a second deleteLater() on the same view does no harm.
  for (auto* old : logo_->findChildren<ApiImageView*>()) old->deleteLater();
  const auto& profile = ref_.read(shopProfileProvider).state().valueOrNull();
  // No profile yet and a profile without an image look the same: the camera sign and an empty
  // imageUrl.
  if (!profile || profile->profileImage.isEmpty()) {
    logo_->setText(QStringLiteral("\U0001F4F7"));
    logo_->setProperty("imageUrl", QString());
    return;
  }
  const QString url = ApiConstants::buildImageUrl(profile->profileImage);
  logo_->setText({});
  logo_->setProperty("imageUrl", url);
  auto* view = new ApiImageView(nullptr, logo_);
  // Clicks pass through the image to the button beneath, which opens the picker.
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  view->setFixedSize(kLogo, kLogo);
  view->load(QUrl(url));
  // A child added to a parent that is already on screen stays hidden until it is shown explicitly.
  view->show();
}

// The texts exactly as typed, without trimming, in the order of ShopContact's members.
ShopContact ShopProfileScreen::typed() const {
  return {name_->text(), phone_->text(), email_->text(), address_->toPlainText()};
}

void ShopProfileScreen::loadProfile() {
  // The lambda captures nothing on purpose: captures would live in the lambda object, which ends
  // with this function, while parameters are copied into the coroutine and last as long as it
  // does.
  auto run = [](QPointer<ShopProfileScreen> self, ShopProfileEditor editor) -> QCoro::Task<void> {
    const ShopContact c = co_await editor.load();
    if (!self) co_return;
    self->name_->setText(c.name);
    self->phone_->setText(c.phone);
    self->email_->setText(c.email);
    self->address_->setPlainText(c.address);
    // Save compares against these loaded texts, so they are set together with the fields and
    // before the form can be seen.
    self->opened_ = c;
    self->loaded_ = true;
    self->setBusy(false);
  };
  run(QPointer<ShopProfileScreen>(this), editor_);
}

void ShopProfileScreen::saveProfile() {
  // Only the name is required; blanks count as a name and are sent as typed.
  if (name_->text().isEmpty()) {
    name_->setError(QStringLiteral("Required"));
    return;
  }
  name_->setError({});
  auto run = [](QPointer<ShopProfileScreen> self, ShopProfileEditor editor, ShopContact opened, ShopContact contact,
                ProviderContainer* ref) -> QCoro::Task<void> {
    // The failure is kept and handled after the try block, so that one check for the screen serves
    // both endings.
    std::exception_ptr failure;
    try {
      co_await editor.save(opened, contact);
    } catch (...) {
      failure = std::current_exception();
    }
    // The container is a bare pointer, so it is used only while the screen, which holds a
    // reference to it, is still there. The fetch is not waited for.
    if (!failure && self) ref->read(shopProfileProvider).fetchProfile();
    if (!self) co_return;
    if (failure) {
      SnackBar::show(self, QStringLiteral("Error saving profile: ") + failureOf(failure), SnackBar::Kind::Error, 4000);
      // The form comes back with what was typed. opened_ is unchanged, so another Save compares
      // with the same texts as before.
      self->setBusy(false);
      co_return;
    }
    // Anchored to what stays on screen after this screen closes.
    SnackBar::show(&self->nav_, QStringLiteral("Shop profile saved successfully!"), SnackBar::Kind::Success, 4000);
    // pop() stays last, since nothing of the screen may be relied on after it.
    self->setBusy(false);
    self->nav_.pop();
  };
  // Showing the progress page hides the Save button, so a second click cannot start another save
  // while this one runs.
  setBusy(true);
  run(QPointer<ShopProfileScreen>(this), editor_, opened_, typed(), &ref_);
}

void ShopProfileScreen::pickImage() {
  auto run = [](QPointer<ShopProfileScreen> self, ShopProfileEditor editor, ProviderContainer* ref) -> QCoro::Task<void> {
    std::optional<PickedImage> picked;
    try {
      // The form stays visible while the person chooses. The busy page comes only after a picture
      // is picked, so a failure here has nothing to switch back.
      picked = co_await ImagePicker::instance().pickImage(ImagePicker::Source::Gallery, self);
    } catch (...) {
      if (self)
        SnackBar::show(self, QStringLiteral("Failed to upload logo: ") + failureOf(std::current_exception()),
                       SnackBar::Kind::Error, 4000);
      co_return;
    }
    // Nothing picked is no error: the form stays as it was, without a message.
    if (!picked || !self) co_return;
    self->setBusy(true);
    std::exception_ptr failure;
    // Starting from NotLinked means that an upload that throws neither fetches the profile again
    // nor reports success.
    ShopProfileEditor::LogoOutcome outcome = ShopProfileEditor::LogoOutcome::NotLinked;
    try {
      outcome = co_await editor.uploadLogo(*picked);
    } catch (...) {
      failure = std::current_exception();
    }
    if (outcome == ShopProfileEditor::LogoOutcome::Linked && self) ref->read(shopProfileProvider).fetchProfile();
    if (!self) co_return;
    if (failure)
      SnackBar::show(self, QStringLiteral("Failed to upload logo: ") + failureOf(failure), SnackBar::Kind::Error, 4000);
    else if (outcome == ShopProfileEditor::LogoOutcome::Linked)
      SnackBar::show(self, QStringLiteral("Logo uploaded successfully!"), SnackBar::Kind::Success, 4000);
    self->setBusy(false);
  };
  run(QPointer<ShopProfileScreen>(this), editor_, &ref_);
}

}  // namespace tallimor
