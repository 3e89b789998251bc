/*
 * Shows a form over one category and writes the changes back through the categories store. The
 * constructor fills the fields from the category it was given; picking a picture only keeps its
 * bytes and redraws the preview, as the upload waits for the save. Saving goes in a fixed order:
 * check the name, upload a picked picture, update the category, close the page. Both coroutines
 * can outlast the page, so they test a guarded pointer after each wait before touching it again.
 */
#include "features/products/screens/edit_category_screen.h"

#include "core/network/api_constants.h"
#include "core/platform/ui/image_picker.h"
#include "core/state/provider_container.h"
#include "core/widgets/api_image.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/products/logic/add_item.h"
#include "features/products/providers/categories_provider.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tallimor {

EditCategoryScreen::EditCategoryScreen(ProviderContainer& ref, Navigator& nav, Category category, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), category_(std::move(category)), imageUrl_(category_.imageUrl) {
  setObjectName(QStringLiteral("EditCategoryScreen"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#EditCategoryScreen{background:#fafafa;}"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* bar = new AppBar(this);
  auto* back = new QToolButton(bar);
  back->setText(QStringLiteral("\u2190"));
  back->setAutoRaise(true);
  connect(back, &QToolButton::clicked, this, [this] {
    // Pops only while this page is on top; otherwise a late click would close whichever page lies
    // over it.
    if (nav_.top() == this) nav_.pop();
  });
  bar->addLeading(back);
  bar->setTitle(QStringLiteral("Edit Category"));
  outer->addWidget(bar);

  auto* body = new QWidget(this);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(24, 16, 24, 16);
  col->setSpacing(10);
  picture_ = new QPushButton(body);
  picture_->setObjectName(QStringLiteral("EditCategoryPicture"));
  picture_->setFixedSize(150, 150);
  picture_->setStyleSheet(QStringLiteral("QPushButton{background:#eeeeee;border-radius:12px;color:#616161;}"));
  // The layout sits on the button itself so that the preview fills it. showPicture() casts the
  // button's layout back to this type, so no other kind may be installed here.
  new QStackedLayout(picture_);
  connect(picture_, &QPushButton::clicked, this, [this] { pickImage(); });
  col->addWidget(picture_, 0, Qt::AlignHCenter);

  auto* nameHead = new QLabel(QStringLiteral("Category Name"), body);
  nameHead->setStyleSheet(QStringLiteral("font-weight:bold;"));
  col->addWidget(nameHead);
  name_ = new QLineEdit(category_.name, body);
  name_->setObjectName(QStringLiteral("EditCategoryName"));
  name_->setPlaceholderText(QStringLiteral("Enter category name"));
  col->addWidget(name_);
  auto* advHead = new QLabel(QStringLiteral("Advance Payment"), body);
  advHead->setStyleSheet(QStringLiteral("font-weight:bold;"));
  col->addWidget(advHead);
  advance_ = new QLineEdit(add_item::plainNumber(category_.advancePayment), body);
  advance_->setObjectName(QStringLiteral("EditCategoryAdvance"));
  advance_->setPlaceholderText(QStringLiteral("0.0"));
  advance_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  col->addWidget(advance_);

  auto* buttons = new QHBoxLayout;
  cancel_ = new QPushButton(QStringLiteral("Cancel"), body);
  cancel_->setObjectName(QStringLiteral("EditCategoryCancel"));
  cancel_->setMinimumHeight(44);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (nav_.top() == this) nav_.pop();
  });
  buttons->addWidget(cancel_, 1);
  save_ = new QPushButton(QStringLiteral("Save Changes"), body);
  save_->setObjectName(QStringLiteral("EditCategorySave"));
  save_->setMinimumHeight(44);
  save_->setStyleSheet(QStringLiteral("QPushButton{background:#6a1b9a;color:white;font-weight:bold;border-radius:8px;}"
                                      "QPushButton:disabled{background:#b39ddb;}"));
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  buttons->addWidget(save_, 1);
  col->addLayout(buttons);
  col->addStretch();
  outer->addWidget(body, 1);
  showPicture();
}

// Replaces the preview: a freshly picked picture wins over the stored address, and with neither
// the button shows its prompt text.
void EditCategoryScreen::showPicture() {
  auto* stack = static_cast<QStackedLayout*>(picture_->layout());
  if (pictureView_) {
    stack->removeWidget(pictureView_);
    // The old view is deleted once control is back in the event loop. The pointer is cleared at
    // once because the prompt branch below returns without setting a new one, and the next call
    // would otherwise remove a dead view.
    pictureView_->deleteLater();
    pictureView_ = nullptr;
  }
  picture_->setText(QString());
  if (picked_) {
    auto* view = new ApiImageView(new QWidget, picture_);
    view->showBytes(picked_->bytes);
    pictureView_ = view;
  } else if (imageUrl_ && !imageUrl_->isEmpty()) {
    // A stored data address shows as it is; anything else is fetched.
    pictureView_ = ApiConstants::buildImageWidget(*imageUrl_, new QWidget, picture_);
  } else {
    picture_->setText(QStringLiteral("\U0001F4F7\nTap to change"));
    return;
  }
  // The view covers the whole button, so clicks must pass through it, or a picture once shown
  // could not be changed by tapping it.
  pictureView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  stack->addWidget(pictureView_);
  stack->setCurrentWidget(pictureView_);
}

// Locks the two bottom buttons during a save. The back arrow stays live, so the page can go away
// while save() is waiting.
void EditCategoryScreen::setSaving(bool on) {
  saving_ = on;
  cancel_->setEnabled(!on);
  save_->setEnabled(!on);
  save_->setText(on ? QStringLiteral("\u23F3") : QStringLiteral("Save Changes"));
}

QCoro::Task<void> EditCategoryScreen::pickImage() {
  QPointer<EditCategoryScreen> self(this);
  try {
    const auto picked = co_await ImagePicker::instance().pickImage(ImagePicker::Source::Gallery, this,
                                                                   ImagePicker::kMaxFileBytes, 50);
    // No result leaves the earlier picture and preview as they were.
    if (!self || !picked) co_return;
    self->picked_ = Picked{picked->bytes, picked->fileName};
    self->showPicture();
  } catch (const std::exception& e) {
    if (self) SnackBar::show(self, QString::fromUtf8(e.what()), SnackBar::Kind::Error, 4000);
  }
}

QCoro::Task<void> EditCategoryScreen::save() {
  if (saving_) co_return;
  if (name_->text().trimmed().isEmpty()) {
    SnackBar::show(this, QStringLiteral("Name is required"), SnackBar::Kind::Error, 4000);
    co_return;
  }
  QPointer<EditCategoryScreen> self(this);
  CategoriesNotifier& categories = ref_.read(categoriesProvider);
  // The store is guarded as well as the page, since either can be destroyed while the upload runs.
  QPointer<CategoriesNotifier> store(&categories);
  Navigator& nav = nav_;
  setSaving(true);
  // The fields are read before the first wait, so typing during the upload does not change what
  // this save writes.
  const QString name = name_->text().trimmed();
  const double advance = add_item::readNumber(advance_->text());
  std::optional<QString> image = imageUrl_;
  try {
    if (picked_) {
      QString why;
      const std::optional<QString> uploaded = co_await categories.uploadImage(picked_->bytes, picked_->fileName, &why);
      if (!self) co_return;
      if (!uploaded) {
        SnackBar::show(self, QStringLiteral("Failed to upload image: ") + why, SnackBar::Kind::Error, 4000);
        self->setSaving(false);
        co_return;
      }
      image = uploaded;
      self->imageUrl_ = uploaded;
    }
    if (!store) co_return;
    // Starting from a copy carries over the fields that the form does not show. category_ itself
    // stays unchanged, so a failed save can be repeated from the same starting point.
    Category edited = self->category_;
    edited.name = name;
    edited.imageUrl = image;
    edited.advancePayment = advance;
    const std::optional<QString> error = co_await store->updateCategory(self->category_, edited);
    if (!self) co_return;
    // An empty answer means success; otherwise it holds the text to show, and the page stays open
    // with what was typed.
    if (!error) {
      self->setSaving(false);
      if (nav.top() == self) nav.pop();
      co_return;
    }
    SnackBar::show(self, *error, SnackBar::Kind::Error, 4000);
    self->setSaving(false);
  } catch (...) {
    // The buttons must be freed before the exception travels on, or the page would stay locked.
    if (self) self->setSaving(false);
    throw;
  }
}

}  // namespace tallimor
