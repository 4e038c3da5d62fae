#include "kmDockingUtils.h"

#include "kmGraphicUtils.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>

#ifdef KM_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace {

// The application's outline: made by the first drag object, kept until the application ends.
QPointer<TTransparentForm>& AppOutline()
{
    static QPointer<TTransparentForm> Outline;
    return Outline;
}

// Frees the application's outline while the application object still stands.
void FreeAppOutline()
{
    delete AppOutline().data();
}

#ifdef KM_HAVE_XCB
// An X server blends windows only while a compositing manager owns the selection
// _NET_WM_CM_S<screen>.
bool X11CompositorRunning()
{
    auto* X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* Conn = X11 ? X11->connection() : nullptr;
    if (!Conn)
        return false;
    const QByteArray Name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* Atom =
        xcb_intern_atom_reply(Conn, xcb_intern_atom(Conn, 1, quint16(Name.size()), Name.constData()), nullptr);
    if (!Atom)
        return false;
    const xcb_atom_t A = Atom->atom;
    free(Atom);
    if (A == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* Owner =
        xcb_get_selection_owner_reply(Conn, xcb_get_selection_owner(Conn, A), nullptr);
    if (!Owner)
        return false;
    const bool Running = Owner->owner != XCB_WINDOW_NONE;
    free(Owner);
    return Running;
}
#endif

} // namespace

TTransparentForm::TTransparentForm(QWidget* AOwner)
    : QWidget(AOwner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                          Qt::X11BypassWindowManagerHint)
{
    setObjectName(QStringLiteral("TransparentForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Alpha 100 of 255, as the outline is specified on systems that blend windows.
    setWindowOpacity(100.0 / 255.0);
}

TTransparentForm::~TTransparentForm() = default;

bool TTransparentForm::OpacityAvailable()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
#ifdef KM_HAVE_XCB
    return X11CompositorRunning();
#else
    return false;
#endif
}

void TTransparentForm::ShowAt(const QRect& ScreenRect)
{
    // Whether the window system blends is asked once a drag (it costs a round trip to an X
    // server), not on every move.
    if (isHidden())
        FFrameOnly = !OpacityAvailable();
    setGeometry(ScreenRect);
    UpdateMask();
    if (isHidden())
        show();
    raise();
}

void TTransparentForm::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.fillRect(rect(), ToQColor(clHighlight));
}

void TTransparentForm::resizeEvent(QResizeEvent*) { UpdateMask(); }

void TTransparentForm::UpdateMask()
{
    // No blending: the window keeps a frame only and its inside is cut away, so the windows
    // beneath stay visible.
    const QRect R = rect();
    if (!FFrameOnly || R.width() <= 2 * FrameWidth || R.height() <= 2 * FrameWidth)
        clearMask();
    else
        setMask(QRegion(R).subtracted(QRegion(R.adjusted(FrameWidth, FrameWidth, -FrameWidth, -FrameWidth))));
}

TTransparentDragDockObject::TTransparentDragDockObject(QWidget* AControl)
    : FControl(AControl)
{
    if (!AppOutline()) {
        AppOutline() = new TTransparentForm(nullptr);
        static const bool Registered = (qAddPostRoutine(FreeAppOutline), true);
        Q_UNUSED(Registered);
        if (QCoreApplication* App = QCoreApplication::instance())
            QObject::connect(App, &QCoreApplication::aboutToQuit, App, FreeAppOutline);
    }
}

TTransparentForm* TTransparentDragDockObject::Outline()
{
    return AppOutline().data();
}

void TTransparentDragDockObject::DrawDragDockImage()
{
    if (TTransparentForm* O = Outline())
        O->ShowAt(FDockRect);
}

void TTransparentDragDockObject::EraseDragDockImage()
{
    if (TTransparentForm* O = Outline())
        O->hide();
}
