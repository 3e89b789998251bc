/*
 * Builds the dialogs for adding, viewing, editing and deleting clients and their product lines.
 * The forms share ClientFormDialog: a make function adds fields under string keys and then a
 * confirm button, whose check and save callbacks read the fields back by the same keys. A press
 * clears old errors, runs the check, starts the save and closes the dialog only when the save
 * answers nothing. The delete and details dialogs change no data themselves; they report the
 * user's choice through the dialog's result code.
 */
#include "features/clients/dialogs/client_dialogs.h"

#include "core/widgets/app_button.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/form_field.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/plain_label.h"
#include "core/utils/json_read.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace tallimor {
namespace {

// Blanks around it ignored; an empty text, inf or nan is no number.
std::optional<double> number(const QString& text) { return json::readReal(QJsonValue(text)); }

// Lets an optional contact field left empty travel as "not given" instead of as an empty text. Its
// callers pass value(), which trims, so a field of blanks counts as empty too.
std::optional<QString> presentOrNone(const QString& v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); }

const QString kRequired = QStringLiteral("Please enter client name");

// The form's fields, scrolled inside the dialog when the window is too short
// for them; the dialog still asks for the whole form's height, so a window
// with the room shows every field without a bar.
class FieldsScroll : public QScrollArea {
 public:
  // QScrollArea limits its own size hint, which would make a long form scroll even in a tall
  // window. This asks for the content's full size, plus the bar's width and the frame on both
  // sides.
  QSize sizeHint() const override {
    const QSize inner = widget() ? widget()->sizeHint() : QSize();
    return inner + QSize(verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), 2 * frameWidth());
  }
};

// Nothing typed differs from the line as opened: nothing to send.
QCoro::Task<std::optional<QString>> untouched() { co_return std::nullopt; }

}  // namespace

// Each part of the pattern is optional, so it matches at the start of every text, if only with
// nothing: "12.5.3" gives "12.5", "1a2" gives "1" and "-5" gives an empty text. A minus sign can
// therefore not be typed into a numeric field.
QString numericPrefix(const QString& text) {
  static const QRegularExpression lead(QStringLiteral("^\\d*\\.?\\d*"));
  return lead.match(text).captured(0);
}

// Sets up the empty form: body_ and its column layout, to which fields, notes and the save error
// are later appended in the order of the calls. The scroll area takes ownership of body_ and,
// being resizable, keeps it as wide as the view, so no horizontal bar is needed.
ClientFormDialog::ClientFormDialog(QWidget* parent, const QString& title, const QString& text)
    : AppDialog(parent, title, text) {
  setMinimumWidth(420);
  body_ = new QWidget;
  auto* col = new QVBoxLayout(body_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  auto* scroll = new FieldsScroll;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setWidget(body_);
  setBody(scroll);
  addButton(QStringLiteral("Cancel"), QDialog::Rejected);
}

// Appends label, input and hidden error line, and files the input and the error line under `key`,
// which value() and setError() look up later. The key must be unique within the dialog: a second
// field with the same key would replace the first in both tables. The starting `text` is not
// filtered, even for a numeric field.
QLineEdit* ClientFormDialog::addField(const QString& key, const QString& label, const QString& hint, const QString& text,
                                      bool numeric) {
  // The cast holds because the constructor gives body_ a QVBoxLayout; another kind of layout there
  // would break it.
  auto* col = static_cast<QVBoxLayout*>(body_->layout());
  col->addWidget(wrappedLabel(label, QStringLiteral("color:#546e7a; font-size:12px;")));
  auto* f = new QLineEdit(text);
  f->setObjectName(key);
  f->setPlaceholderText(hint);
  sizeForFinger(f);
  if (numeric) {
    f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited comes only from the user's input, not from setText(), so writing the shortened
    // text back does not call this handler again. The rewrite happens only when something was cut,
    // since setText() moves the cursor to the end.
    connect(f, &QLineEdit::textEdited, f, [f](const QString& t) {
      const QString kept = numericPrefix(t);
      if (kept != t) f->setText(kept);
    });
  }
  col->addWidget(f);
  // A complaint about the field is answered by typing in it, not by the next press.
  connect(f, &QLineEdit::textEdited, this, [this, key] { setError(key, {}); });
  auto* err = wrappedLabel({}, QStringLiteral("color:#c62828; font-size:12px;"));
  keepLineRoom(err);
  err->hide();
  col->addWidget(err);
  fields_.insert(key, f);
  errors_.insert(key, err);
  return f;
}

void ClientFormDialog::addNote(QWidget* w) { body_->layout()->addWidget(w); }

// An unknown key gives an empty text, just like an empty field, so a misspelt key shows up as a
// missing value and not as an error.
QString ClientFormDialog::value(const QString& key) const {
  QLineEdit* f = fields_.value(key);
  return f ? f->text().trimmed() : QString();
}

// An empty `error` clears the text and hides the line. An unknown key is ignored.
void ClientFormDialog::setError(const QString& key, const QString& error) {
  if (QLabel* l = errors_.value(key)) {
    l->setText(error);
    l->setVisible(!error.isEmpty());
  }
}

// Asks isHidden(), not isVisible(), because a label inside a dialog that is not on screen is never
// visible, although its error may be set.
QString ClientFormDialog::error(const QString& key) const {
  QLabel* l = errors_.value(key);
  return l && !l->isHidden() ? l->text() : QString();
}

// Confirm for a change whose result the dialog does not wait for. The old errors are wiped before
// `check` runs, so what remains afterwards belongs to this press; a failed check leaves the dialog
// open.
AppButton* ClientFormDialog::addConfirm(const QString& text, std::function<bool()> check,
                                        std::function<void()> onConfirm) {
  confirm_ = addCheckedButton(text, true);
  connect(confirm_, &QPushButton::clicked, this, [this, check, onConfirm] {
    for (const QString& key : fields_.keys()) setError(key, {});
    if (!check()) return;
    // Closed first: the store call outlives the dialog.
    accept();
    // `onConfirm` runs after the dialog was accepted, so it can no longer show an error in the
    // form.
    onConfirm();
  });
  return confirm_;
}

// Confirm that keeps the dialog open until `save` has answered: no value means success, a text is
// the refusal to show. The line for that text is appended to the form here, so call this after all
// fields and notes have been added, or it ends up between them.
AppButton* ClientFormDialog::addSavingConfirm(const QString& text, std::function<bool()> check, Saving save) {
  confirm_ = addCheckedButton(text, true);
  saveError_ = wrappedLabel({}, QStringLiteral("color:#c62828; font-weight:600;"));
  saveError_->setObjectName(QStringLiteral("saveError"));
  saveError_->hide();
  body_->layout()->addWidget(saveError_);
  connect(confirm_, &QPushButton::clicked, this, [this, check, save] {
    for (const QString& key : fields_.keys()) setError(key, {});
    // A refusal from the last press is hidden first, so it does not stay beside a failed check or
    // a save that is still running.
    saveError_->hide();
    if (!check()) return;
    // One press at a time: the button waits with the change.
    const QString label = confirm_->text();
    confirm_->setEnabled(false);
    confirm_->setText(QString::fromUtf8("Saving\u2026"));
    // The coroutine captures nothing and takes all it needs as parameters by value. Parameters are
    // copied into the coroutine's own frame, while captures would live in `run`, which is gone
    // once this click handler returns, possibly long before the save is done.
    auto run = [](QPointer<ClientFormDialog> self, Saving save, QString label) -> QCoro::Task<void> {
      const std::optional<QString> refused = co_await save();
      // The dialog may have been destroyed during the wait. The guarded pointer is then null, and
      // no member may be touched.
      if (!self) co_return;
      // The button is restored before the answer is looked at, so after a refusal the user can
      // correct the form and press again.
      self->confirm_->setText(label);
      self->confirm_->setEnabled(true);
      if (!refused) {
        self->accept();
        co_return;
      }
      // The fields are left alone, so everything typed is still there for another try.
      self->saveError_->setText(*refused);
      self->saveError_->show();
    };
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. `save` is therefore called within the click itself, while the dialog surely exists,
    // and that is what lets the save callbacks below read the fields through a plain pointer.
    run(QPointer<ClientFormDialog>(this), save, label);
  });
  return confirm_;
}

// saveError_ is null until addSavingConfirm() has been called, so a form with a plain confirm
// answers an empty text.
QString ClientFormDialog::saveError() const { return saveError_ && !saveError_->isHidden() ? saveError_->text() : QString(); }

// ---------------------------------------------------------------- clients

namespace {
// The five fields shared by the add and the edit form; a null `c` leaves them empty. Both save
// callbacks read them by these keys, so a renamed key must be changed there as well. The input
// hints only suggest a fitting on-screen keyboard and check nothing.
void addContactFields(ClientFormDialog* d, const ClientItem* c) {
  d->addField(QStringLiteral("name"), QStringLiteral("Client Name *"), QStringLiteral("e.g. Green Valley School"),
              c ? c->name : QString())
      ->setFocus();
  d->addField(QStringLiteral("phone"), QStringLiteral("Mobile Number"), QStringLiteral("e.g. 9876543210"), c ? c->phone : QString())
      ->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  d->addField(QStringLiteral("email"), QStringLiteral("Gmail / Email"), QStringLiteral("e.g. office@school.in"), c ? c->email : QString())
      ->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  d->addField(QStringLiteral("address"), QStringLiteral("Address"), QStringLiteral("e.g. 123 Main St, Madurai"), c ? c->address : QString());
  d->addField(QStringLiteral("website"), QStringLiteral("Website URL"), QStringLiteral("e.g. https://school.in"), c ? c->websiteUrl : QString())
      ->setInputMethodHints(Qt::ImhUrlCharactersOnly);
}

// The only check of both client forms: phone, email, address and website are passed on as typed,
// apart from outer blanks.
bool nameGiven(ClientFormDialog* d) {
  if (!d->value(QStringLiteral("name")).isEmpty()) return true;
  d->setError(QStringLiteral("name"), kRequired);
  return false;
}
}  // namespace

// The product part may stay empty: then productName is none, while quantity still carries a
// number. `save` gets a finished NewClient by value and does not need the dialog.
ClientFormDialog* makeAddClientDialog(QWidget* parent, std::function<QCoro::Task<std::optional<QString>>(NewClient)> save) {
  auto* d = new ClientFormDialog(parent, QStringLiteral("Add New Client"));
  d->setObjectName(QStringLiteral("AddClientDialog"));
  addContactFields(d, nullptr);
  d->addNote(wrappedLabel(QStringLiteral("Initial Deducted Product (Optional)"),
                   QStringLiteral("border-top:1px solid #e0e0e0; padding-top:8px; font-weight:600;")));
  d->addField(QStringLiteral("product"), QStringLiteral("Product Name"), QStringLiteral("e.g. Idly"));
  // Left empty, one is taken, as the hint says; a "1" in the field would
  // turn a typed 100 into "1100".
  d->addField(QStringLiteral("quantity"), QStringLiteral("Quantity (Numbers Only)"), QStringLiteral("1"), {}, true);
  d->addSavingConfirm(QStringLiteral("Add Client"), [d] { return nameGiven(d); },
                [d, save] {
                  NewClient c;
                  c.name = d->value(QStringLiteral("name"));
                  c.phone = presentOrNone(d->value(QStringLiteral("phone")));
                  c.email = presentOrNone(d->value(QStringLiteral("email")));
                  c.address = presentOrNone(d->value(QStringLiteral("address")));
                  c.website = presentOrNone(d->value(QStringLiteral("website")));
                  c.productName = presentOrNone(d->value(QStringLiteral("product")));
                  // An empty quantity becomes 1, in line with the hint shown in the field, and so
                  // does any text that number() cannot read.
                  c.quantity = number(d->value(QStringLiteral("quantity"))).value_or(1);
                  return save(c);
                });
  return d;
}

// Unlike the add form, this passes empty fields on as empty texts, not as "not given", so a phone
// number the user cleared reaches `save` as cleared.
ClientFormDialog* makeEditClientDialog(QWidget* parent, const ClientItem& client,
                                      std::function<QCoro::Task<std::optional<QString>>(ClientContact)> save) {
  auto* d = new ClientFormDialog(parent, QString::fromUtf8("\u270E ") + QStringLiteral("Edit Client: ") + client.name);
  d->setObjectName(QStringLiteral("EditClientDialog"));
  addContactFields(d, &client);
  d->addSavingConfirm(QStringLiteral("Save Changes"), [d] { return nameGiven(d); },
                [d, save] {
                  // The values fill ClientContact by position: name, phone, email, address,
                  // website. All are texts, so a changed order in the struct would still compile
                  // and mix them up.
                  return save({d->value(QStringLiteral("name")), d->value(QStringLiteral("phone")), d->value(QStringLiteral("email")),
                             d->value(QStringLiteral("address")), d->value(QStringLiteral("website"))});
                });
  return d;
}

// Only asks: nothing is deleted here, and the caller acts on the Accepted result. The warning
// names the number of product lines that go with the client, or leaves them out when there are
// none.
AppDialog* makeDeleteClientDialog(QWidget* parent, const ClientItem& client) {
  auto* d = new AppDialog(parent, QString::fromUtf8("\u26A0 ") + QStringLiteral("Permanently Delete Client"),
                          QStringLiteral("Are you sure you want to permanently delete ") + client.name + QStringLiteral("?"));
  d->setObjectName(QStringLiteral("DeleteClientDialog"));
  const qsizetype n = client.products.size();
  auto* note = wrappedLabel(n >= 1 ? QStringLiteral("This will permanently remove this client and all ") + QString::number(n) +
                                  QStringLiteral(" associated deducted product(s). This action cannot be undone.")
                            : QStringLiteral("This will permanently delete this client record. This action cannot be undone."),
                     QStringLiteral("color:#c62828; border:1px solid #ef9a9a; border-radius:6px; padding:8px;"));
  note->setObjectName(QStringLiteral("deleteNote"));
  d->setBody(note);
  d->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  AppButton* yes = d->addButton(QString::fromUtf8("\U0001F5D1 ") + QStringLiteral("Permanently Delete"), QDialog::Accepted, true);
  yes->setObjectName(QStringLiteral("confirmDelete"));
  return d;
}

// Shows the client as it was when the dialog was built; the widgets hold copied texts and do not
// follow later changes. Each button ends the dialog with its own code: 10, 11 and 12 stay clear of
// QDialog's 0 for Rejected and 1 for Accepted, so the caller can tell them apart.
AppDialog* makeClientDetailsDialog(QWidget* parent, const ClientItem& client) {
  auto* d = new AppDialog(parent, client.name, QStringLiteral("Client Details & Deducted Products"));
  d->setObjectName(QStringLiteral("ClientDetailsDialog"));
  d->setMinimumWidth(460);
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  auto* head = new QHBoxLayout;
  auto* badge = wrappedLabel(client.name.isEmpty() ? QStringLiteral("C") : client.name.left(1).toUpper(),
                      QStringLiteral("background:#3949ab; color:white; border-radius:20px; font-weight:700; font-size:18px;"));
  badge->setObjectName(QStringLiteral("clientBadge"));
  // A fixed 40 by 40 square with the 20px radius above comes out as a circle; change size and
  // radius together.
  badge->setFixedSize(40, 40);
  badge->setAlignment(Qt::AlignCenter);
  head->addWidget(badge);
  head->addStretch();
  auto* edit = new QToolButton;
  edit->setObjectName(QStringLiteral("detailsEdit"));
  edit->setText(QStringLiteral("\u270E"));
  edit->setToolTip(QStringLiteral("Edit Client"));
  QObject::connect(edit, &QToolButton::clicked, d, [d] { d->done(EditChosen); });
  head->addWidget(edit);
  auto* close = new QToolButton;
  close->setText(QStringLiteral("\u2715"));
  close->setToolTip(QStringLiteral("Close"));
  QObject::connect(close, &QToolButton::clicked, d, [d] { d->reject(); });
  head->addWidget(close);
  col->addLayout(head);
  auto* contact = new QFrame;
  contact->setObjectName(QStringLiteral("contactCard"));
  // The selector ties the border to the card itself. A bare rule would pass on to the labels
  // inside and frame each of them.
  contact->setStyleSheet(QStringLiteral("#contactCard{border:1px solid #e0e0e0; border-radius:8px;}"));
  auto* cc = new QVBoxLayout(contact);
  // One contact row: a grey "Not provided" when the value is empty.
  auto detail = [&](const QString& icon, const QString& label, const QString& value) {
    auto* row = new QHBoxLayout;
    const bool has = !value.isEmpty();
    row->addWidget(wrappedLabel(icon, has ? QStringLiteral("color:#3949ab;") : QStringLiteral("color:#bdbdbd;")));
    auto* texts = new QVBoxLayout;
    texts->addWidget(wrappedLabel(label, QStringLiteral("color:#78909c; font-size:11px;")));
    auto* v = wrappedLabel(has ? value : QStringLiteral("Not provided"),
                    has ? QStringLiteral("color:#263238;") : QStringLiteral("color:#9e9e9e; font-style:italic;"));
    // The visible label is part of the object name, for example "detail_Address", so rewording a
    // label also changes the name by which the widget is found.
    v->setObjectName(QStringLiteral("detail_") + label);
    texts->addWidget(v);
    row->addLayout(texts, 1);
    cc->addLayout(row);
  };
  detail(QStringLiteral("\u260E"), QStringLiteral("Mobile Number"), client.phone);
  detail(QStringLiteral("\u2709"), QStringLiteral("Gmail / Email"), client.email);
  detail(QString::fromUtf8("\U0001F4CD"), QStringLiteral("Address"), client.address);
  detail(QString::fromUtf8("\U0001F310"), QStringLiteral("Website URL"), client.websiteUrl);
  col->addWidget(contact);
  auto* productsHead = new QHBoxLayout;
  auto* heading = wrappedLabel(QStringLiteral("Deducted Products (") + QString::number(client.products.size()) + QLatin1Char(')'),
                        QStringLiteral("font-weight:700;"));
  heading->setObjectName(QStringLiteral("productsHeading"));
  productsHead->addWidget(heading, 1);
  auto* add = new QPushButton(QStringLiteral("Add Product"));
  add->setObjectName(QStringLiteral("detailsAddProduct"));
  QObject::connect(add, &QPushButton::clicked, d, [d] { d->done(AddProductChosen); });
  productsHead->addWidget(add);
  col->addLayout(productsHead);
  if (client.products.isEmpty()) {
    auto* none = wrappedLabel(QStringLiteral("No deducted products configured for this client."),
                       QStringLiteral("border:1px solid #e0e0e0; border-radius:6px; padding:10px; color:#78909c;"));
    none->setObjectName(QStringLiteral("noProducts"));
    col->addWidget(none);
  } else {
    auto* grid = new QGridLayout;
    grid->addWidget(wrappedLabel(QStringLiteral("Product Name"), QStringLiteral("font-weight:600;")), 0, 0);
    grid->addWidget(wrappedLabel(QStringLiteral("Qty"), QStringLiteral("font-weight:600;")), 0, 1);
    for (qsizetype i = 0; i < client.products.size(); ++i) {
      // Shades the second, fourth and so on product. Both cells of a row get the same tint; row 0
      // holds the titles, so product i stands in row i + 1.
      const QString tint = i % 2 ? QStringLiteral("background:#f5f5f5;") : QString();
      grid->addWidget(wrappedLabel(client.products[i].productName, tint), int(i + 1), 0);
      grid->addWidget(wrappedLabel(client.products[i].displayQuantity(), tint), int(i + 1), 1);
    }
    col->addLayout(grid);
  }
  d->setBody(body);
  // Reports the wish to delete and closes; this dialog does not ask for confirmation.
  AppButton* del = d->addButton(QStringLiteral("Delete Client"), DeleteChosen);
  del->setObjectName(QStringLiteral("detailsDelete"));
  del->setStyleSheet(QStringLiteral("color:#c62828;"));
  d->addButton(QStringLiteral("Close"), QDialog::Rejected);
  return d;
}

// ---------------------------------------------------------------- product lines

std::optional<QString> quickStep(const QString& text, int step) {
  // A text that is no number counts as 0, so "+10" on an empty field gives "10".
  const double value = number(text).value_or(0);
  // A step that would lead below zero is refused whole, not cut to zero: -10 on "5" gives none,
  // while -10 on "10" gives "0".
  if (step < 0 && value < -step) return std::nullopt;
  const double next = value + step;
  // Steps are whole numbers, so the present value alone decides the format: "2.5" and +1 give
  // "3.5", "7" and +1 give "8" without a point.
  const bool fraction = std::fmod(value, 1.0) != 0;
  return fraction ? QString::number(next, 'f', 1) : QString::number(next, 'f', 0);
}

// Edits just the quantity of one line, by typing or by the step buttons, which change only the
// field; nothing is sent before the confirm.
ClientFormDialog* makeQuantityDialog(QWidget* parent, const ClientItem& client, const ClientDeductedProduct& line,
                                     std::function<QCoro::Task<std::optional<QString>>(double)> save) {
  auto* d = new ClientFormDialog(parent, QString::fromUtf8("\U0001F4CC ") + QStringLiteral("Enter Quantity"),
                                 line.productName + QStringLiteral(" (") + client.name + QLatin1Char(')'));
  d->setObjectName(QStringLiteral("QuantityDialog"));
  QLineEdit* f = d->addField(QStringLiteral("quantity"), QStringLiteral("Quantity (Numbers Only)"), QStringLiteral("0"),
                             line.displayQuantity(), true);
  f->setAlignment(Qt::AlignCenter);
  f->setStyleSheet(QStringLiteral("font-size:22px; font-weight:700;"));
  addClearButton(f);
  f->setFocus();
  auto* steps = new QWidget;
  auto* row = new QHBoxLayout(steps);
  row->addStretch();
  for (int step : {-10, -1, 1, 10}) {
    // QString::number() writes a minus but no plus, so the plus is added for the face. The object
    // name uses the bare number: "step-10", "step10".
    auto* chip = new QPushButton(step > 0 ? QStringLiteral("+%1").arg(step) : QString::number(step));
    chip->setObjectName(QStringLiteral("step%1").arg(step));
    chip->setStyleSheet(QStringLiteral("QPushButton{background:#eceff1; color:#37474f; border-radius:12px; padding:4px 12px;}"));
    QObject::connect(chip, &QPushButton::clicked, d, [f, step] {
      // With no result the field keeps its text, so a refused step does nothing visible.
      if (const auto next = quickStep(f->text(), step)) f->setText(*next);
    });
    row->addWidget(chip);
  }
  row->addStretch();
  d->addNote(steps);
  // Copied because the callback runs long after this function has returned, when the caller's
  // `line` may be gone. As the check refuses unreadable text in the same click, this value is only
  // a fallback.
  const double present = line.quantity;
  d->addSavingConfirm(QStringLiteral("Save Quantity"),
                [d] {
                  const QString t = d->value(QStringLiteral("quantity"));
                  if (t.isEmpty()) {
                    d->setError(QStringLiteral("quantity"), QStringLiteral("Please enter quantity"));
                    return false;
                  }
                  const auto v = number(t);
                  if (!v || *v < 0) {
                    d->setError(QStringLiteral("quantity"), QStringLiteral("Enter a valid positive number"));
                    return false;
                  }
                  return true;
                },
                [d, save, present] { return save(number(d->value(QStringLiteral("quantity"))).value_or(present)); });
  return d;
}

namespace {
// Runs through both fields instead of stopping at the first error, so one press marks everything
// that is missing. The dialog must have fields with the keys "product" and "quantity"; an absent
// one would read as empty and block the confirm.
bool productChecks(ClientFormDialog* d) {
  bool ok = true;
  if (d->value(QStringLiteral("product")).isEmpty()) {
    d->setError(QStringLiteral("product"), QStringLiteral("Please enter product name"));
    ok = false;
  }
  const QString q = d->value(QStringLiteral("quantity"));
  if (q.isEmpty()) {
    d->setError(QStringLiteral("quantity"), QStringLiteral("Please enter quantity"));
    ok = false;
  } else if (!number(q)) {
    d->setError(QStringLiteral("quantity"), QStringLiteral("Enter a valid number"));
    ok = false;
  }
  return ok;
}
}  // namespace

// Here, unlike in the add-client form, an empty quantity is an error. The 1 in the save callback
// is therefore only a fallback for a text the check has already refused.
ClientFormDialog* makeAddProductDialog(QWidget* parent, const ClientItem& client,
                                       std::function<QCoro::Task<std::optional<QString>>(QString, double)> save) {
  auto* d = new ClientFormDialog(parent, QString::fromUtf8("\U0001F6D2 ") +
                                             shownText(QStringLiteral("Add Product to %1"), {client.name}));
  d->setObjectName(QStringLiteral("AddProductDialog"));
  d->addField(QStringLiteral("product"), QStringLiteral("Product Name *"), QStringLiteral("e.g. Idiyappam"))->setFocus();
  d->addField(QStringLiteral("quantity"), QStringLiteral("Quantity (Numbers Only) *"), QStringLiteral("e.g. 50"), {},
              true);
  d->addSavingConfirm(QStringLiteral("Add Product"), [d] { return productChecks(d); },
                      [d, save] {
                        return save(d->value(QStringLiteral("product")), number(d->value(QStringLiteral("quantity"))).value_or(1));
                      });
  return d;
}

// The form also holds the client's name, so one confirm can change the client and the line
// together. `save` gets a value only for what differs from the line as opened; none means "leave
// as it is".
ClientFormDialog* makeEditProductDialog(
    QWidget* parent, const ClientItem& client, const ClientDeductedProduct& line,
    std::function<QCoro::Task<std::optional<QString>>(std::optional<QString>, std::optional<QString>, std::optional<double>)>
        save) {
  auto* d = new ClientFormDialog(parent, QString::fromUtf8("\u270E ") + QStringLiteral("Edit Product"));
  d->setObjectName(QStringLiteral("EditProductDialog"));
  d->addField(QStringLiteral("client"), QStringLiteral("Client Name"), {}, client.name);
  d->addField(QStringLiteral("product"), QStringLiteral("Product Name *"), {}, line.productName);
  d->addField(QStringLiteral("quantity"), QStringLiteral("Quantity (Numbers Only) *"), {}, line.displayQuantity(), true);
  const QString present = client.name;
  const double presentQty = line.quantity;
  d->addSavingConfirm(QStringLiteral("Save Changes"),
                [d] {
                  // productChecks() comes first and its result is kept, so an empty client name is
                  // marked along with the product errors.
                  bool ok = productChecks(d);
                  if (d->value(QStringLiteral("client")).isEmpty()) {
                    d->setError(QStringLiteral("client"), QStringLiteral("Client name cannot be empty"));
                    ok = false;
                  }
                  return ok;
                },
                [d, save, present, presentName = line.productName, presentQty]() -> QCoro::Task<std::optional<QString>> {
                  const QString name = d->value(QStringLiteral("client"));
                  const QString product = d->value(QStringLiteral("product"));
                  const std::optional<double> qty = number(d->value(QStringLiteral("quantity")));
                  const std::optional<QString> clientName = name != present ? std::optional<QString>(name) : std::nullopt;
                  // value() trims what it reads, so the old name is trimmed for the comparison
                  // too. Otherwise a stored "Idly " would count as changed although nobody touched
                  // it.
                  const std::optional<QString> productName =
                      product != presentName.trimmed() ? std::optional<QString>(product) : std::nullopt;
                  // Compared as numbers, not as texts: "2.50" typed over 2.5 is no change.
                  const std::optional<double> quantity = qty && *qty != presentQty ? qty : std::nullopt;
                  // With nothing changed `save` is not called. The ready answer of untouched()
                  // counts as success, so the dialog simply closes.
                  if (!clientName && !productName && !quantity) return untouched();
                  return save(clientName, productName, quantity);
                });
  return d;
}

// Only asks, like the client's delete dialog; the caller deletes on Accepted. Name and quantity
// are both quoted, which tells apart two lines of the same product.
AppDialog* makeDeleteProductDialog(QWidget* parent, const ClientItem& client, const ClientDeductedProduct& line) {
  auto* d = new AppDialog(parent, QString::fromUtf8("\u26A0 ") + QStringLiteral("Confirm Delete"),
                          QStringLiteral("Are you sure you want to delete \"") + line.productName + QStringLiteral("\" (Qty: ") +
                              line.displayQuantity() + QStringLiteral(") for client \"") + client.name + QStringLiteral("\"?"));
  d->setObjectName(QStringLiteral("DeleteProductDialog"));
  // The extra note appears when no other line would remain after the deletion; otherwise the
  // dialog has no body, just the question.
  if (client.products.size() <= 1) {
    auto* note = wrappedLabel(QStringLiteral("This is the only product under this client."), QStringLiteral("color:#c62828;"));
    note->setObjectName(QStringLiteral("onlyProductNote"));
    d->setBody(note);
  }
  d->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  AppButton* yes = d->addButton(QStringLiteral("Delete Product"), QDialog::Accepted, true);
  yes->setObjectName(QStringLiteral("confirmDeleteProduct"));
  return d;
}

}  // namespace tallimor
