/*
 * Asks the person at the till for a sell mode or a category, through bottom sheets whose answer
 * comes back as a QVariant to a waiting coroutine. The category sheet starts a fetch and shows a
 * grid that follows the shared category list; a tapped card answers with an id, the add button
 * with a string that leads on to the add dialog. That dialog sends the name, looks it up in the
 * list afterwards and passes the outcome to a settle callback, which closes the dialog or leaves
 * it open. Widgets can go away during each wait, so QPointers are checked before they are used
 * again.
 */
#include "features/products/dialogs/item_pickers.h"

#include "core/network/api_constants.h"
#include "core/state/provider_container.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/image_cache.h"
#include "core/widgets/snack_bar.h"
#include "features/products/providers/categories_provider.h"

#include <QDoubleValidator>
#include <cmath>
#include <memory>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor::item_pickers {

namespace {

// A white card that answers the sheet with `value` when clicked.
QPushButton* choiceCard(const QString& title, const QString& subtitle, QWidget* parent) {
  // No click handler is attached here; pickSellMode connects each card to its own answer.
  auto* card = new QPushButton(parent);
  // The style sheet below selects by this object name, so a card given another name loses its
  // border, padding and hover look.
  card->setObjectName(QStringLiteral("UnitCard"));
  card->setCursor(Qt::PointingHandCursor);
  card->setMinimumHeight(120);
  card->setStyleSheet(QStringLiteral(
      "QPushButton#UnitCard{background:white;border:1px solid #e0e0e0;border-radius:12px;padding:12px;}"
      "QPushButton#UnitCard:hover{border-color:#212121;}QLabel{color:#212121;}"));
  auto* col = new QVBoxLayout(card);
  auto* t = new QLabel(title, card);
  t->setAlignment(Qt::AlignCenter);
  t->setStyleSheet(QStringLiteral("font-weight:bold;font-size:15px;color:#212121;"));
  auto* s = new QLabel(subtitle, card);
  s->setAlignment(Qt::AlignCenter);
  s->setWordWrap(true);
  s->setStyleSheet(QStringLiteral("color:#757575;"));
  // Pointer events pass through the labels, so the whole card acts as one button, text included.
  t->setAttribute(Qt::WA_TransparentForMouseEvents);
  s->setAttribute(Qt::WA_TransparentForMouseEvents);
  col->addWidget(t);
  col->addWidget(s);
  return card;
}

// A list that is still loading, or failed with no value kept, reads as empty, so a lookup finds
// nothing instead of failing.
QList<Category> currentCategories(ProviderContainer& ref) {
  return ref.read(categoriesProvider).state().valueOrNull().value_or(QList<Category>());
}

// The sheet's category grid, redrawn from the list's current state.
class CategoryGrid : public QScrollArea {
 public:
  CategoryGrid(ProviderContainer& ref, AppBottomSheet* sheet, CategorySheetTexts texts)
      : ref_(ref), sheet_(sheet), texts_(std::move(texts)) {
    setObjectName(QStringLiteral("CategoryGrid"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setMinimumHeight(260);
    auto& notifier = ref_.read(categoriesProvider);
    // The grid is the context object of both connections, so they end with it and no refill runs
    // on a destroyed grid.
    QObject::connect(&notifier, &CategoriesNotifier::changed, this, [this] { refill(); });
    // A picture not yet loaded when the cards were drawn gets in this way: the signal redraws the
    // whole grid, and the cache then has it ready.
    QObject::connect(&ImageCache::instance(), &ImageCache::ready, this, [this] { refill(); });
    refill();
  }

 private:
  // Builds a fresh page each time: loading, error, empty text or cards, tested in that order. An
  // error hides the cards even when the state still holds an earlier list.
  void refill() {
    auto* host = new QWidget;
    const auto state = ref_.read(categoriesProvider).state();
    // "Loading…" stands only while there is no value at all; with an earlier list kept, a new
    // fetch leaves the cards on screen.
    if (!state.hasError() && !state.hasData() && !state.valueOrNull()) {
      auto* col = new QVBoxLayout(host);
      auto* l = new QLabel(QStringLiteral("Loading…"), host);
      l->setObjectName(QStringLiteral("CategoryLoading"));
      l->setAlignment(Qt::AlignCenter);
      col->addWidget(l);
    } else if (state.hasError()) {
      auto* col = new QVBoxLayout(host);
      auto* l = new QLabel(texts_.errorPrefix + state.errorMessage(), host);
      l->setObjectName(QStringLiteral("CategoryError"));
      l->setAlignment(Qt::AlignCenter);
      l->setWordWrap(true);
      col->addWidget(l);
    } else if (!texts_.empty.isEmpty() && state.valueOrNull().value_or(QList<Category>()).isEmpty()) {
      // Reached only when the caller gave a text for an empty list; without one, an empty list
      // falls through to a grid with no cards.
      auto* col = new QVBoxLayout(host);
      auto* l = new QLabel(texts_.empty, host);
      l->setObjectName(QStringLiteral("CategoryEmpty"));
      l->setAlignment(Qt::AlignCenter);
      col->addWidget(l);
    } else {
      auto* grid = new QGridLayout(host);
      grid->setSpacing(12);
      const QList<Category> list = state.valueOrNull().value_or(QList<Category>());
      for (qsizetype i = 0; i < list.size(); ++i) {
        const Category c = list.at(i);
        auto* card = new QPushButton(host);
        card->setObjectName(QStringLiteral("CategoryCard"));
        card->setProperty("categoryId", c.id);
        card->setCursor(Qt::PointingHandCursor);
        card->setFixedHeight(110);
        card->setStyleSheet(QStringLiteral(
            "QPushButton#CategoryCard{background:white;border:1px solid #e0e0e0;border-radius:12px;}QLabel{color:#212121;}"));
        auto* col = new QVBoxLayout(card);
        auto* circle = new QLabel(card);
        circle->setObjectName(QStringLiteral("CategoryPicture"));
        circle->setFixedSize(40, 40);
        circle->setStyleSheet(QStringLiteral("background:#e53935;border-radius:20px;"));
        if (c.imageUrl && !c.imageUrl->isEmpty()) {
          // Shown once loaded; a picture that fails leaves the circle empty.
          QImage img;
          // Asking for the image is also what looks it up in the cache; any state but Ready leaves
          // the plain red circle for now.
          if (ImageCache::instance().image(ApiConstants::buildImageUrl(*c.imageUrl), QSize(40, 40), &img) ==
                  ImageCache::State::Ready &&
              !img.isNull()) {
            // The picture is painted through an elliptical clip onto a transparent pixmap, because
            // the label's border radius rounds its background and not the pixmap on it.
            QPixmap round(40, 40);
            round.fill(Qt::transparent);
            QPainter p(&round);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addEllipse(0, 0, 40, 40);
            p.setClipPath(clip);
            p.drawImage(QRect(0, 0, 40, 40), img);
            // Painting has to be finished before the pixmap is handed to the label.
            p.end();
            circle->setPixmap(round);
          }
        }
        circle->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* name = new QLabel(c.name, card);
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(QStringLiteral("font-weight:bold;color:#212121;"));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(circle, 0, Qt::AlignHCenter);
        col->addWidget(name);
        // Sheet and category are captured by value, since a refill can replace this card and the
        // list it was drawn from.
        QObject::connect(card, &QPushButton::clicked, sheet_, [sheet = sheet_, c] {
          // The id travels as a number on purpose: pickCategory tells a chosen card from the add
          // button by the type of the answer.
          sheet->finish(QVariant::fromValue(static_cast<qlonglong>(c.id)));
        });
        // Two cards to a row: index 4 lands in row 2, column 0.
        grid->addWidget(card, static_cast<int>(i / 2), static_cast<int>(i % 2));
      }
      // The first row below the cards takes the spare height and keeps them at the top: 5
      // categories fill rows 0 to 2, and (5 + 1) / 2 = 3 stretches.
      grid->setRowStretch(static_cast<int>((list.size() + 1) / 2), 1);
    }
    // QScrollArea owns its widget and deletes the previous one here, so no pointer into an old
    // page may be kept across a refill.
    setWidget(host);
  }

  // Container and sheet are borrowed, not owned; both must outlive the grid, which sits inside the
  // sheet's body.
  ProviderContainer& ref_;
  AppBottomSheet* sheet_;
  CategorySheetTexts texts_;
};

}  // namespace

QCoro::Task<std::optional<QString>> pickSellMode(QWidget* anchor) {
  auto* sheet = new AppBottomSheet(anchor);
  sheet->setObjectName(QStringLiteral("UnitPickerSheet"));
  auto* body = new QWidget(sheet);
  auto* row = new QHBoxLayout(body);
  row->setSpacing(12);
  auto* unit = choiceCard(QStringLiteral("Sell By Unit"), QStringLiteral("Sell as a whole and fixed unit"), body);
  unit->setObjectName(QStringLiteral("UnitCard"));
  unit->setProperty("unitText", kSellByUnit);
  auto* fraction = choiceCard(QStringLiteral("Sell By Fraction"),
                              QStringLiteral("Sell as Loose with 1:1000\neg: 1kg = 1000gm, 0.250 = 250 gm"), body);
  fraction->setProperty("unitText", kSellByFraction);
  row->addWidget(unit, 1);
  row->addWidget(fraction, 1);
  QObject::connect(unit, &QPushButton::clicked, sheet, [sheet] { sheet->finish(kSellByUnit); });
  QObject::connect(fraction, &QPushButton::clicked, sheet, [sheet] { sheet->finish(kSellByFraction); });
  sheet->setBody(body);
  sheet->present();
  const QVariant answer = co_await sheet->result();
  // An invalid answer means the sheet closed without a choice, which callers must keep apart from
  // either mode.
  if (!answer.isValid()) co_return std::nullopt;
  co_return answer.toString();
}

QCoro::Task<std::optional<Category>> pickCategory(ProviderContainer& ref, QWidget* anchor, CategorySheetTexts texts) {
  // The anchor may be destroyed while the sheet is open; the container is held by plain pointer
  // and must outlive the wait.
  QPointer<QWidget> guard(anchor);
  ProviderContainer* container = &ref;
  container->read(categoriesProvider).fetchCategories();  // not waited for: the grid follows the list

  auto* sheet = new AppBottomSheet(anchor);
  sheet->setObjectName(QStringLiteral("CategoryPickerSheet"));
  auto* body = new QWidget(sheet);
  // The body asks for 70 percent of the window's height less 40 pixels: a window 800 high gives
  // 560 - 40 = 520.
  if (QWidget* window = anchor->window()) body->setMinimumHeight(static_cast<int>(window->height() * 0.7) - 40);
  auto* col = new QVBoxLayout(body);
  auto* header = new QHBoxLayout;
  auto* close = new QToolButton(body);
  close->setObjectName(QStringLiteral("CategoryPickerClose"));
  close->setText(QStringLiteral("\u2715"));
  auto* title = new QLabel(QStringLiteral("SELECT CATEGORY"), body);
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:16px;"));
  header->addWidget(close);
  header->addWidget(title, 1);
  // Empty space as wide as the close button balances the header, so the title is centred on the
  // sheet and not on what the button leaves.
  header->addSpacing(close->sizeHint().width());
  col->addLayout(header);
  auto* line = new QFrame(body);
  line->setFrameShape(QFrame::HLine);
  col->addWidget(line);
  auto* add = new AppButton(QStringLiteral("ADD NEW CATEGORY"), AppButton::Variant::Primary, body);
  add->setObjectName(QStringLiteral("AddNewCategoryButton"));
  add->setStyleSheet(QStringLiteral("QPushButton{background:#263238;color:white;border-radius:8px;padding:10px;font-weight:bold;}"));
  col->addWidget(add);
  col->addWidget(new CategoryGrid(*container, sheet, std::move(texts)), 1);
  // An empty answer is invalid, so closing here ends in the same nullopt as making no choice.
  QObject::connect(close, &QToolButton::clicked, sheet, [sheet] { sheet->finish({}); });
  QObject::connect(add, &QPushButton::clicked, sheet, [sheet] { sheet->finish(QStringLiteral("add")); });
  sheet->setBody(body);
  sheet->present();

  const QVariant answer = co_await sheet->result();
  if (!answer.isValid() || !guard) co_return std::nullopt;
  // A string can only come from the add button; the card ids arrive as qlonglong. The new
  // category, if any, becomes this picker's own result.
  if (answer.typeId() == QMetaType::QString) co_return co_await addCategory(*container, guard);
  const qint64 id = answer.toLongLong();
  // The id is looked up in the list as it is now, which may have changed while the sheet was open;
  // a category gone since then gives nullopt.
  for (const Category& c : currentCategories(*container))
    if (c.id == id) co_return c;
  co_return std::nullopt;
}

QCoro::Task<std::optional<Category>> addCategory(ProviderContainer& ref, QWidget* anchor) {
  QPointer<QWidget> guard(anchor);
  // Shared between this coroutine and the callback stored in the dialog, so the value stays valid
  // whichever of them ends first.
  auto chosen = std::make_shared<std::optional<Category>>();
  // Decides what an answer does to the dialog: a category found is chosen and closes it, no error
  // and no category closes it with nothing chosen, and an error alone leaves it open for another
  // try.
  auto settle = [guard, chosen](AddCategoryDialog* dialog, const AddCategoryDialog::Answer& answer) {
    if (answer.found) {
      *chosen = answer.found;
      // A failed answer is never reported as a creation: the name may have
      // been on the list before, or be there for a reason the till cannot see.
      const bool exists = answer.error && answer.error->toLower().contains(QLatin1String("already exists"));
      // With "Tea" found, an error containing "Already Exists" in any case gives the first text,
      // another error the second, and no error the third.
      const QString text =
          exists         ? QStringLiteral("Category \"%1\" already exists and has been selected!").arg(answer.found->name)
          : answer.error ? QStringLiteral("Category \"%1\" is on the list and has been selected.").arg(answer.found->name)
                         : QStringLiteral("Category \"%1\" created successfully!").arg(answer.found->name);
      // Settled before accept(), so that the message shown after closing does not need the dialog.
      QWidget* where = guard ? guard.data() : dialog->parentWidget();
      dialog->accept();
      if (where) SnackBar::show(where, text, answer.error ? SnackBar::Kind::Info : SnackBar::Kind::Success, 4000);
    } else if (!answer.error) {
      dialog->accept();
    } else {
      // At the bottom of the window under the dialog, like every other message.
      SnackBar::show(guard ? guard.data() : static_cast<QWidget*>(dialog), *answer.error, SnackBar::Kind::Error, 4000);
    }
  };
  co_await openAndWait(new AddCategoryDialog(ref, settle, anchor));
  // Still empty after Cancel, which callers receive as nullopt.
  co_return *chosen;
}

}  // namespace tallimor::item_pickers

namespace tallimor {

AddCategoryDialog::AddCategoryDialog(ProviderContainer& ref, Settle settle, QWidget* parent)
    : AppDialog(parent, QStringLiteral("Add Category")), ref_(&ref), settle_(std::move(settle)) {
  setObjectName(QStringLiteral("AddCategoryDialog"));
  auto* body = new QWidget(this);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(new QLabel(QStringLiteral("Category Name"), body));
  name_ = new QLineEdit(body);
  name_->setObjectName(QStringLiteral("CategoryNameField"));
  name_->setPlaceholderText(QStringLiteral("Category Name"));
  col->addWidget(name_);
  col->addWidget(new QLabel(QStringLiteral("Advance Payment (%)"), body));
  // Empty reads as 0; a written "0" would take typing after it ("040").
  advance_ = new QLineEdit(body);
  advance_->setPlaceholderText(QStringLiteral("0"));
  advance_->setObjectName(QStringLiteral("AdvancePaymentField"));
  advance_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  col->addWidget(advance_);
  setBody(body);
  AppDialog::addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  add_ = addCheckedButton(QStringLiteral("Add"), true);
  add_->setObjectName(QStringLiteral("AddCategoryButton"));
  setMinimumWidth(360);
  // The task is not awaited, so submit() runs on by itself and has to check that the dialog still
  // exists. It does not close the dialog; the settle callback does.
  connect(add_, &QPushButton::clicked, this, [this] { submit(); });
}

QString AddCategoryDialog::name() const { return name_->text().trimmed(); }

double AddCategoryDialog::advance() const {
  bool ok = false;
  const double v = advance_->text().trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0;
}

QCoro::Task<void> AddCategoryDialog::submit() {
  // A second press while the first is on its way would send the name twice.
  if (busy_) co_return;
  // Copied before the wait, so the later lookup compares the name that was sent even if the field
  // has been edited since.
  const QString wanted = name();
  if (wanted.isEmpty()) co_return;
  QPointer<AddCategoryDialog> self(this);
  ProviderContainer* container = ref_;
  busy_ = true;
  const std::optional<QString> error = co_await container->read(categoriesProvider).createCategory(wanted, advance());
  // Nothing of the dialog, busy_ included, may be touched before this check.
  if (!self) co_return;
  busy_ = false;
  // A dialog closed during the wait drops the answer: no message appears and nothing is chosen,
  // even if the category was created.
  if (!isVisible()) co_return;
  Answer answer{wanted, error, std::nullopt};
  // The list is searched whether or not the call failed, so a name that is already there can still
  // be selected.
  for (const Category& c : item_pickers::currentCategories(*container)) {
    // Spaces around the name and letter case are ignored, so "tea" finds "Tea "; the first match
    // wins.
    if (c.name.trimmed().toLower() == wanted.toLower()) {
      answer.found = c;
      break;
    }
  }
  // Must stay the last step, because the callback may close the dialog.
  if (settle_) settle_(this, answer);
}

}  // namespace tallimor
