/*
 * Shows the current device's name, voltages, adapter, package and pin pattern, with header
 * settings (options, file and device offsets, speed level, delay factor) held in a HeaderModel.
 * Widgets write user changes into m_model through signal connections; the Set* methods write to
 * the model first and then bring the widgets in line. Refresh rereads the global current device
 * and updates only the labels whose text changed. setJumperPicture takes the pin pattern from the
 * device class table. The constructor publishes the instance through g_pView2Header; the
 * destructor clears it only if it still points here.
 */
#include "operations/ui/View2Header.h"

#include "catalogue/ChipPicture.h"
#include "catalogue/DeviceClass.h"
#include "catalogue/ui/ChipLocationDlg.h"
#include "link/VoltageCodes.h"
#include "operations/ui/MainView.h"
#include "platform/GuiThread.h"
#include "shell/Language.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Null until a header is constructed, and again after that header is destroyed.
CView2Header* g_pView2Header = nullptr;

namespace {

// Prefixes `value` with the language text `number` and a colon.
std::string Caption(int number, const std::string& value)
{
    return g_Language.GetText(number) + ": " + value;
}

// The text is set only when it differs, so an unchanged label is left alone.
void SetLabel(QLabel* label, const std::string& text)
{
    const QString q = QString::fromStdString(text);
    if (label->text() != q)
        label->setText(q);
}

} // namespace

CView2Header::CView2Header(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus); // a click makes it the pane with focus, as a view
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_device = new QLabel("-", this);
    m_device->setFrameShape(QFrame::StyledPanel);
    m_voltages = new QLabel(this);
    m_adapter = new QLabel(this);
    m_adapter->setWordWrap(true);
    m_package = new QLabel(this);
    m_pinPattern = new QLabel(this);
    layout->addWidget(m_title);
    layout->addWidget(m_device);
    layout->addWidget(m_voltages);
    layout->addWidget(m_adapter);
    layout->addWidget(m_package);
    layout->addWidget(m_pinPattern);

    // One check box per HeaderOption, with OptionName as its object name, starting from the
    // model's value.
    for (int i = 0; i < static_cast<int>(HeaderOption::Count); ++i) {
        const auto option = static_cast<HeaderOption>(i);
        auto* box = new QCheckBox(this);
        box->setObjectName(HeaderModel::OptionName(option));
        box->setChecked(m_model.Option(option));
        connect(box, &QCheckBox::toggled, this, [this, option](bool on) {
            // The comparison keeps a setChecked from SetOption, which has already stored the
            // value, from storing it again.
            if (m_model.Option(option) != on)
                m_model.SetOption(option, on);
        });
        layout->addWidget(box);
        m_options[i] = box;
    }

    auto* grid = new QGridLayout;
    m_fileOffsetLabel = new QLabel(this);
    m_fileOffsetLabel->setObjectName("FileOffsetLabel");
    m_fileOffset = new QLineEdit(QString::fromStdString(m_model.FileOffsetText()), this);
    m_fileOffset->setObjectName("FileOffset");
    m_deviceOffsetLabel = new QLabel(this);
    m_deviceOffsetLabel->setObjectName("DeviceOffsetLabel");
    m_deviceOffset = new QLineEdit(QString::fromStdString(m_model.DeviceOffsetText()), this);
    m_deviceOffset->setObjectName("DeviceOffset");
    // Text is taken only when editing finishes. The Set* methods then rewrite the field from the
    // model, so refused text turns back into the stored value.
    connect(m_fileOffset, &QLineEdit::editingFinished, this,
        [this] { SetFileOffsetText(m_fileOffset->text().toStdString()); });
    connect(m_deviceOffset, &QLineEdit::editingFinished, this,
        [this] { SetDeviceOffsetText(m_deviceOffset->text().toStdString()); });
    m_speedLabel = new QLabel(this);
    m_speed = new QComboBox(this);
    m_speed->setObjectName("SpeedLevel");
    // Item i stands for level kMinSpeedLevel + i; both directions convert by that offset.
    for (int level = HeaderModel::kMinSpeedLevel; level <= HeaderModel::kMaxSpeedLevel; ++level)
        m_speed->addItem(HeaderModel::SpeedLevelText(level));
    m_speed->setCurrentIndex(m_model.SpeedLevel() - HeaderModel::kMinSpeedLevel);
    connect(m_speed, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 (no current item) is not passed to the model.
        if (index >= 0)
            m_model.SetSpeedLevel(index + HeaderModel::kMinSpeedLevel);
    });
    m_delayLabel = new QLabel(this);
    m_delayLabel->setObjectName("DelayFactorLabel");
    m_delayFactor = new QSpinBox(this);
    m_delayFactor->setObjectName("DelayFactor");
    // The spin box's range is the model's, so any value it emits is within bounds.
    m_delayFactor->setRange(HeaderModel::kMinDelayFactor, HeaderModel::kMaxDelayFactor);
    m_delayFactor->setValue(m_model.DelayFactor());
    connect(m_delayFactor, &QSpinBox::valueChanged, this, [this](int value) { m_model.SetDelayFactor(value); });
    grid->addWidget(m_fileOffsetLabel, 0, 0);
    grid->addWidget(m_fileOffset, 0, 1);
    grid->addWidget(m_deviceOffsetLabel, 1, 0);
    grid->addWidget(m_deviceOffset, 1, 1);
    grid->addWidget(m_speedLabel, 2, 0);
    grid->addWidget(m_speed, 2, 1);
    grid->addWidget(m_delayLabel, 3, 0);
    grid->addWidget(m_delayFactor, 3, 1);
    layout->addLayout(grid);

    m_chipLocation = new QPushButton(this);
    // The object name is the control id, which GetDlgItem also answers to.
    m_chipLocation->setObjectName(QString::number(IDC_CHIP_LOCATION));
    connect(m_chipLocation, &QPushButton::clicked, this, &CView2Header::OnShowChipLocation);
    layout->addWidget(m_chipLocation);
    layout->addStretch(1);
    // Texts are filled only once every widget exists, since ApplyLanguage and Refresh write to all
    // of them.
    ApplyLanguage();
    Refresh();
    g_pView2Header = this;
}

CView2Header::~CView2Header()
{
    if (g_pView2Header == this)
        g_pView2Header = nullptr;
}

void CView2Header::ApplyLanguage()
{
    // Texts come from g_Language by number; the delay factor and chip location labels stay fixed
    // English.
    m_title->setText(QString::fromStdString(g_Language.GetText(3)));
    for (int i = 0; i < static_cast<int>(HeaderOption::Count); ++i)
        m_options[i]->setText(
            QString::fromStdString(g_Language.GetText(HeaderModel::OptionTextNumber(static_cast<HeaderOption>(i)))));
    m_fileOffsetLabel->setText(QString::fromStdString(g_Language.GetText(132) + "(Hex)"));
    m_deviceOffsetLabel->setText(QString::fromStdString(g_Language.GetText(133) + "(Hex)"));
    m_speedLabel->setText(QString::fromStdString(g_Language.GetText(35)));
    m_delayLabel->setText("Delay Factor");
    m_chipLocation->setText("Chip Location");
    // The picture captions come from language texts too, so they are rebuilt here.
    UpdatePictureTexts();
}

void CView2Header::OnShowChipLocation()
{
    CChipLocationDlg dialog(this);
    // With a runner set, the dialog is initialised and handed to it instead of being run modally.
    if (m_runChipLocation) {
        dialog.OnInitDialog();
        m_runChipLocation(dialog);
    } else {
        dialog.DoModal();
    }
}

QWidget* CView2Header::GetDlgItem(int id) const
{
    // Only the chip location button is known by id; any other id gives null.
    return id == IDC_CHIP_LOCATION ? m_chipLocation : nullptr;
}

void CView2Header::SetOption(HeaderOption option, bool on)
{
    // Model first, so the box's toggled handler finds the value equal and does nothing; OptionBox
    // may give null.
    m_model.SetOption(option, on);
    if (QCheckBox* box = OptionBox(option))
        box->setChecked(on);
}

bool CView2Header::SetFileOffsetText(const std::string& text)
{
    const bool ok = m_model.SetFileOffsetText(text);
    // Refused text logs language text 80 as an error when a main view exists; either way the field
    // is reset from the model.
    if (IMainView* view = TheMainView(); !ok && view)
        view->Log(g_Language.GetText(80) + "\r\n", IMainView::kLogError);
    m_fileOffset->setText(QString::fromStdString(m_model.FileOffsetText()));
    return ok;
}

bool CView2Header::SetDeviceOffsetText(const std::string& text)
{
    const bool ok = m_model.SetDeviceOffsetText(text);
    if (IMainView* view = TheMainView(); !ok && view)
        view->Log(g_Language.GetText(80) + "\r\n", IMainView::kLogError);
    m_deviceOffset->setText(QString::fromStdString(m_model.DeviceOffsetText()));
    return ok;
}

bool CView2Header::SetSpeedLevel(int level)
{
    if (!m_model.SetSpeedLevel(level))
        return false;
    // The combo box is updated later through platform::post; the weak pointer to m_alive lets the
    // posted call do nothing once the header is gone.
    std::weak_ptr<int> alive = m_alive;
    platform::post([this, alive] {
        if (alive.lock())
            ShowSpeedLevel();
    });
    return true;
}

void CView2Header::ShowSpeedLevel()
{
    const int index = m_model.SpeedLevel() - HeaderModel::kMinSpeedLevel;
    // Only shown: the change must not come back as the user's choice, which would put back a
    // level a worker has since replaced (the CPLD update sets 1 and then restores the user's).
    const QSignalBlocker block(m_speed);
    if (m_speed->currentIndex() != index)
        m_speed->setCurrentIndex(index);
}

bool CView2Header::SetDelayFactor(int factor)
{
    if (!m_model.SetDelayFactor(factor))
        return false;
    // If the shown value differs, setValue emits valueChanged, which stores the same factor in the
    // model again.
    m_delayFactor->setValue(factor);
    return true;
}

void CView2Header::Refresh()
{
    // With no device class current, the device shows "-" and the voltages are empty.
    const std::string device = g_nCurrentClass == kNoDeviceClass ? "-" : g_CurrentDevice.m_strName;
    // The cached strings skip label updates when nothing changed.
    if (device != m_shownDevice) {
        m_shownDevice = device;
        SetLabel(m_device, device);
    }
    const std::string voltages = g_nCurrentClass == kNoDeviceClass
        ? std::string()
        : std::string("Vcc: ") + GetVccText(g_CurrentDevice.m_nVcc) + "  Vpp: " + GetVppText(g_CurrentDevice.m_nVpp);
    if (voltages != m_shownVoltages) {
        m_shownVoltages = voltages;
        SetLabel(m_voltages, voltages);
    }
    // The package and the adapter are the shown device's own, whether or not its setup got as
    // far as the end: a setup that stops early must not leave the last device's lines.
    const bool selected = g_nCurrentClass != kNoDeviceClass;
    const std::string package = selected ? g_CurrentDevice.m_strPackage : std::string();
    const std::string adapter = selected ? g_CurrentDevice.m_strAdapter : std::string();
    // A change in either rebuilds all three picture texts.
    if (package != m_packageName || adapter != m_adapterName) {
        m_packageName = package;
        m_adapterName = adapter;
        UpdatePictureTexts();
    }
}

void CView2Header::setJumperPicture(int classIndex)
{
    // Indexes from 0 up to, but not including, kNoDeviceClass read the table; any other index
    // clears the pattern.
    if (classIndex >= 0 && classIndex < kNoDeviceClass)
        m_pinPatternValue = g_DeviceClassTable[static_cast<std::size_t>(classIndex)].m_strCpldDip;
    else
        m_pinPatternValue.clear();
    UpdatePictureTexts();
}

void CView2Header::UpdatePictureTexts()
{
    // An empty adapter name shows language text 43 in its place; the package name goes through
    // chip_picture::PackageName.
    SetLabel(m_adapter, Caption(37, m_adapterName.empty() ? g_Language.GetText(43) : m_adapterName));
    SetLabel(m_package, Caption(170, chip_picture::PackageName(m_packageName)));
    SetLabel(m_pinPattern, Caption(39, m_pinPatternValue));
}

std::string CView2Header::DeviceText() const
{
    // These accessors return the labels' texts as shown, not the model's or the device's values.
    return m_device->text().toStdString();
}
std::string CView2Header::VoltageText() const
{
    return m_voltages->text().toStdString();
}
std::string CView2Header::AdapterText() const
{
    return m_adapter->text().toStdString();
}
std::string CView2Header::PackageText() const
{
    return m_package->text().toStdString();
}
std::string CView2Header::PinPatternText() const
{
    return m_pinPattern->text().toStdString();
}
