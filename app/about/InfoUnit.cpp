#include "InfoUnit.h"

#include <algorithm>

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "widgets/OvalBtn.h"
#include "widgets/URLLabel.h"

// The logo is linked in through a static library, which needs it registered by hand.
// (Q_INIT_RESOURCE must stand outside any namespace.)
static void initAboutResources()
{
    Q_INIT_RESOURCE(about);
}

namespace velmora {

namespace {

constexpr const char* kHomepage = "www.velmora.example";
constexpr const char* kEMail = "info@velmora.example";

constexpr QPoint kScreenPosition(233, 158);
constexpr QSize kClientSize(297, 202);
// The least room between a caption and its link.
constexpr int kCaptionGap = 6;

template <typename Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The designed place, made larger where the font in use needs more room than it gives.
void placeGrown(QWidget* widget, const QRect& designed)
{
    widget->setGeometry(designed.united(QRect(designed.topLeft(), widget->sizeHint())));
}

} // namespace

TInfoForm::TInfoForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    initAboutResources();
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(tr("Information"));
    setFixedSize(kClientSize);
    // Its own place on the screen: a dialog moved before it is shown is not centred on its parent.
    move(kScreenPosition);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    // The desktop's family at 8 points: the fixed places below were laid out for that size.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    PageControl1->setGeometry(0, 0, 297, 169);
    TabSheet1 = named(new QWidget, "TabSheet1");
    PageControl1->addTab(TabSheet1, tr("About..."));

    // The page's contents sit on a white panel, whatever the desktop's colours: the links are
    // drawn black and blue.
    Panel1 = named(new QFrame(TabSheet1), "Panel1");
    Panel1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    QPalette paper = Panel1->palette();
    paper.setColor(QPalette::Window, Qt::white);
    paper.setColor(QPalette::WindowText, Qt::black);
    Panel1->setPalette(paper);
    Panel1->setAutoFillBackground(true);
    auto* fill = new QVBoxLayout(TabSheet1);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(Panel1);

    Image1 = named(new QLabel(Panel1), "Image1");
    // Drawn for the screen's pixel density, so that the logo stays sharp where it is high.
    Image1->setPixmap(
        QIcon(QStringLiteral(":/about/logo.svg")).pixmap(QSize(139, 57), devicePixelRatioF()));
    Image1->setGeometry(8, 4, 139, 57);

    Label2 = named(new QLabel(tr("Homepage"), Panel1), "Label2");
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->move(22, 77);
    Label2->adjustSize();

    URLLabel1 = named(new TURLLabel(QLatin1String(kHomepage), Panel1), "URLLabel1");
    URLLabel1->setUrlType(TURLLabel::utHTTP);
    URLLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeGrown(URLLabel1, {81, 76, 189, 13});

    Label3 = named(new QLabel(tr("e-Mail"), Panel1), "Label3");
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label3->move(22, 93);
    Label3->adjustSize();

    URLLabel2 = named(new TURLLabel(QLatin1String(kEMail), Panel1), "URLLabel2");
    URLLabel2->setUrlType(TURLLabel::utMailTo);
    URLLabel2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeGrown(URLLabel2, {81, 92, 98, 13});

    // A font wider than the one the places were chosen for would run the captions into the
    // links: they then move left together, as far as needed to keep a gap.
    const int captionsWidth = std::max(Label2->width(), Label3->width());
    const int captionsLeft = std::min(22, 81 - kCaptionGap - captionsWidth);
    Label2->move(captionsLeft, Label2->y());
    Label3->move(captionsLeft, Label3->y());

    Label4 = named(new QLabel(tr("Lists the links of an HTML file."), Panel1), "Label4");
    Label4->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label4->setWordWrap(true);
    Label4->setGeometry(155, 25, 127, 32);

    OvalButton1 = named(new TOvalButton(tr("Close"), this), "OvalButton1");
    OvalButton1->setBevelWidth(2);
    OvalButton1->setGeometry(116, 175, 65, 25);
    // Enter anywhere in the window presses Close, unless a link has the focus.
    OvalButton1->setDefault(true);
    OvalButton1->setFocus();
    connect(OvalButton1, &QPushButton::clicked, this, &TInfoForm::OvalButton1Click);
}

TInfoForm::~TInfoForm() = default;

void TInfoForm::showFirstPage()
{
    PageControl1->setCurrentWidget(TabSheet1);
}

void TInfoForm::OvalButton1Click()
{
    done(ModalResultAbort);
}

void TInfoForm::reject()
{
    OvalButton1Click();
}

} // namespace velmora
