/*
 * Builds the Input menu and keeps it in step with the chooser: Rebuild replaces the input items
 * from Chooser.Inputs(), and each user choice goes through Apply, which hands input and channel to
 * the chooser, stores them and runs changed. Chosen indexes both Inputs and Items, which Rebuild
 * keeps the same length.
 */
#include "ui/InputMenu.h"

#include <QActionGroup>
#include <QMenu>
#include <QSettings>
#include <algorithm>
#include <utility>

#include "measurement/GateLimits.h"
#include "platform/numbers/Numbers.h"

namespace Tavric {

namespace {

const QString DeviceKey = QStringLiteral("Input/Device");
const QString ChannelKey = QStringLiteral("Input/Channel");
const QString ReferenceOnKey = QStringLiteral("Input/Reference");
const QString ReferenceHzKey = QStringLiteral("Input/ReferenceHz");
const QString ReferenceCaption = QStringLiteral("Reference on the other channel...");

// ~/.config/Tavric/Tavric.conf on Linux.
QSettings Preferences() {
  return QSettings(QStringLiteral("Tavric"), QStringLiteral("Tavric"));
}

QString Caption(const InputDevice& input) {
  // The system default shows neither name nor description.
  if (input.Kind == InputKind::SystemDefault) return QStringLiteral("Default");
  return QString::fromStdString(input.Name + " (" + input.Description + ")");
}

}  // namespace

InputMenu::InputMenu(QWidget& parent, QAction* before, InputChooser& chooser, std::function<void()> changed)
    : QObject(&parent), Chooser(chooser), Changed(std::move(changed)) {
  Menu = new QMenu(QStringLiteral("Input"), &parent);
  parent.insertAction(before, Menu->menuAction());
  InputGroup = new QActionGroup(this);

  ChannelSeparator = Menu->addSeparator();
  auto* channels = new QActionGroup(this);
  // Each channel item keeps its channel number; picking the one already chosen changes nothing.
  const auto channelItem = [&](const char* caption, uint16_t channel) {
    QAction* item = Menu->addAction(QString::fromUtf8(caption));
    item->setCheckable(true);
    channels->addAction(item);
    connect(item, &QAction::triggered, this, [this, channel] {
      if (channel == ChosenChannel) return;
      ChosenChannel = channel;
      Apply();
    });
    return item;
  };
  LeftItem = channelItem("Left", 0);
  RightItem = channelItem("Right", 1);
  Menu->addSeparator();
  // The window asks for the frequency when it is checked.
  ReferenceItem = Menu->addAction(ReferenceCaption);
  ReferenceItem->setCheckable(true);
  Menu->addSeparator();
  RefreshItem = Menu->addAction(QStringLiteral("Refresh"));
  connect(RefreshItem, &QAction::triggered, this, [this] {
    // The chosen name is read before Rebuild replaces the list; Apply runs only when the refresh
    // moved the choice, e.g. to the default because the chosen input is gone.
    const std::string before = Inputs[Chosen].Name;
    Rebuild(QString::fromStdString(before));
    if (Inputs[Chosen].Name != before) Apply();
  });

  const QSettings preferences = Preferences();
  // Any stored channel but 1 reads as 0 and a negative frequency as 0, so the reference starts on
  // only with a positive frequency.
  ChosenChannel = preferences.value(ChannelKey, 0).toUInt() == 1 ? 1 : 0;
  LastReference = std::max(preferences.value(ReferenceHzKey, 0.0).toDouble(), 0.0);
  if (preferences.value(ReferenceOnKey, false).toBool() && LastReference > 0) Reference = LastReference;
  ReferenceItem->setChecked(Reference.has_value());
  const QString remembered = preferences.value(DeviceKey).toString();
  Rebuild(remembered);
  // Rebuild fell back to the default because the remembered input is not listed: StillThere waits
  // for it.
  if (!remembered.isEmpty() && QString::fromStdString(Inputs[Chosen].Name) != remembered)
    Awaited = remembered.toStdString();
  (ChosenChannel == 0 ? LeftItem : RightItem)->setChecked(true);
  // The start choice goes straight to the chooser, not through Apply, so nothing is stored again
  // and changed does not run.
  Chooser.Choose(Inputs[Chosen], ChosenChannel);
}

void InputMenu::SetReference(std::optional<double> hz) {
  Reference = hz;
  if (hz) LastReference = *hz;
  ReferenceItem->setChecked(hz.has_value());
  ReferenceItem->setText(ReferenceCaption);
  Apply();
}

void InputMenu::ShowReference(const std::string& summary) {
  ReferenceItem->setText(
      QStringLiteral("Reference on the other channel (%1)...").arg(QString::fromStdString(summary)));
}

void InputMenu::ChooseDefault() {
  Chosen = 0;
  ChosenChannel = 0;
  // Index 0, where Rebuild also falls back when the wanted input is gone.
  Items[0]->setChecked(true);
  LeftItem->setChecked(true);
  Apply();
}

bool InputMenu::StillThere() {
  // An awaited input that has appeared is chosen; exchange clears Awaited while passing its name
  // to Rebuild.
  if (Awaited) {
    const std::vector<InputDevice> now = Chooser.Inputs();
    if (FindInput(now, *Awaited)) {
      Rebuild(QString::fromStdString(*std::exchange(Awaited, std::nullopt)));
      Chooser.Choose(Inputs[Chosen], ChosenChannel);
      return true;
    }
  }
  const InputDevice chosen = Inputs[Chosen];
  if (chosen.Kind == InputKind::SystemDefault) return true;
  const std::vector<InputDevice> now = Chooser.Inputs();
  if (!FindInput(now, chosen.Name)) {
    // Chosen and the list stay as they are, so the user sees the missing input; Apply restores the
    // plain captions.
    Items[Chosen]->setText(Caption(chosen) + QStringLiteral(" - missing, tried again every 2 s"));
    return false;
  }
  // Rebuilt so the menu lists the inputs as they are now, with the same one chosen.
  Rebuild(QString::fromStdString(chosen.Name));
  Chooser.Choose(Inputs[Chosen], ChosenChannel);
  return true;
}

// The list as it stands now, with `wanted` chosen when it is still there, else the default.
void InputMenu::Rebuild(const QString& wanted) {
  for (QAction* item : Items) delete item;
  Items.clear();
  Inputs = Chooser.Inputs();
  const auto found = FindInput(Inputs, wanted.toStdString());
  // An empty wanted always chooses the default, even if some input has an empty name.
  Chosen = found && !wanted.isEmpty() ? *found : 0;
  for (size_t i = 0; i < Inputs.size(); ++i) {
    QAction* item = new QAction(Caption(Inputs[i]), Menu);
    item->setCheckable(true);
    item->setChecked(i == Chosen);
    InputGroup->addAction(item);
    // Inserted before the channel separator, so the inputs stay above the channels in list order.
    Menu->insertAction(ChannelSeparator, item);
    connect(item, &QAction::triggered, this, [this, i] {
      if (i == Chosen) return;
      Chosen = i;
      Apply();
    });
    Items.push_back(item);
  }
}

void InputMenu::Apply() {
  // Any choice by the user ends the wait for the remembered input and clears a missing mark from
  // the captions.
  Awaited.reset();
  for (size_t i = 0; i < Items.size(); ++i) Items[i]->setText(Caption(Inputs[i]));
  Chooser.Choose(Inputs[Chosen], ChosenChannel);
  Remember();
  Changed();
}

void InputMenu::Remember() const {
  QSettings preferences = Preferences();
  preferences.setValue(DeviceKey, QString::fromStdString(Inputs[Chosen].Name));
  preferences.setValue(ChannelKey, ChosenChannel);
  preferences.setValue(ReferenceOnKey, Reference.has_value());
  // While no frequency has been entered, the stored one is left as it is.
  if (LastReference > 0) preferences.setValue(ReferenceHzKey, LastReference);
}

void RememberInput(const std::string& name) {
  Preferences().setValue(DeviceKey, QString::fromStdString(name));
}

std::optional<double> AskReferenceHz(Dialogs& dialogs, const std::string& caption, double lastHz,
                                     int32_t sampleRate, char decimalSeparator) {
  // The last frequency, when above 0, is offered in the program's decimal separator.
  std::string entry = lastHz > 0 ? FormatGeneral(lastHz, decimalSeparator) : std::string();
  if (!dialogs.InputQuery(caption, ReferencePrompt, entry)) return std::nullopt;
  const std::optional<double> hz = TextToFloat(entry, decimalSeparator);
  // Text that does not parse and numbers ReferenceHzValid refuses both get the error box, whose
  // answer is ignored.
  if (!hz || !ReferenceHzValid(*hz, sampleRate)) {
    static_cast<void>(dialogs.MessageDlg(ReferenceInvalidText, MsgDlgType::mtError, MsgDlgButtons::mbOK));
    return std::nullopt;
  }
  return hz;
}

}  // namespace Tavric
