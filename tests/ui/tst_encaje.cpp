#include "Capturas.h"
#include "AlmacenEnMemoria.h"
#include "AutenticadorGuionado.h"
#include "Banco.h"
#include "EscritorioFalso.h"
#include "ServidorPrueba.h"

#include "backupdata/vistas/Visores.h"
#include "backupdata/vistas/VistaMisDatos.h"
#include "core/Herramientas.h"
#include "core/Informe.h"
#include "core/Llavero.h"
#include "core/Modelo.h"
#include "insight/EstadoDormidas.h"
#include "insight/vistas/FilaBarra.h"
#include "insight/vistas/VistaAppsDormidas.h"
#include "photos/FotoDelCarrete.h"
#include "photos/SeleccionFotos.h"
#include "photos/vistas/VistaSeleccionFotos.h"
#include "platform/Entorno.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/ListaSecciones.h"
#include "ui/Marca.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/Cabecera.h"
#include "ui/vistas/LineaRecortada.h"
#include "ui/vistas/PanelTarea.h"
#include "ui/vistas/PieConBotones.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Tema.h"
#include "updates/Actualizador.h"
#include "updates/vistas/VistaAyudaLegal.h"
#include "ventana/BarraLateral.h"
#include "ventana/Fabricas.h"
#include "ventana/FilaMenu.h"
#include "ventana/VistaFaltanHerramientas.h"
#include "ventana/VistaPrincipal.h"
#include "ventana/VistaSinIPhone.h"
#include "ventana/paginas/PanelFotos.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QThreadPool>
#include <QDeadlineTimer>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <QCoro/QCoroTask>

#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(Seccion)

namespace {

// Besides the tools and iPhones a window may meet: an engine that fails
// every run with the longest reason it gives, and an update on offer.
enum Mundo { faltan, sinIPhone, conIPhone, nombreLargo, motorQueFalla, conOferta };

const char *nombreMundo(int m)
{
    switch (m) {
    case faltan: return "faltan";
    case sinIPhone: return "sin-iphone";
    case conIPhone: return "con-iphone";
    case nombreLargo: return "nombre-largo";
    case motorQueFalla: return "motor-que-falla";
    default: return "con-oferta";
    }
}

// An engine that fails every run, with a reason as long as a real one gets
// (a Python exception's message passed on whole): every page that shows the
// engine's reason, or its own sentence for an engine that gave no answer,
// shows it in the room it has.
const QString kMotivoLargo = QStringLiteral(
    "No he podido hablar con el iPhone: la conexión con el servicio de archivos se cerró mientras leía la lista "
    "(ConnectionAbortedError: el iPhone cerró la conexión); desbloquéalo, comprueba el cable y vuelve a probar.");

// Whether the process has a child still running: a reading that a page
// started, whose answer is yet to come.
bool hayHijos()
{
    QDir tareas(QStringLiteral("/proc/self/task"));
    for (const QString &t : tareas.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile hijos(tareas.filePath(t + QStringLiteral("/children")));
        if (hijos.open(QIODevice::ReadOnly) && !hijos.readAll().trimmed().isEmpty())
            return true;
    }
    return false;
}

// Waits until what the page set off has answered: no child runs and no
// worker works, for a few turns in a row, and the answers are handled.
void esperarQueSeCalme()
{
    int quietas = 0;
    QDeadlineTimer plazo(kEsperaMaxima);
    while (quietas < 5 && !plazo.hasExpired()) {
        QTest::qWait(30);
        quietas = hayHijos() || QThreadPool::globalInstance()->activeThreadCount() > 0 ? 0 : quietas + 1;
    }
    QCoreApplication::processEvents();
}

// Forty characters, as a person may call a phone.
const QString kNombreLargo = QStringLiteral("El iPhone de Maria Jose de los Santos Gil");
const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kOtro = QStringLiteral("00008110-000F6E5D4C3B2A10");

// Every visible widget under `raiz` whose right edge passes `ancho`. What
// lives inside a scrolling area of its own is that area's business.
void masAnchos(QWidget *raiz, QWidget *w, int ancho, QStringList &fuera)
{
    for (QObject *o : w->children()) {
        auto *hijo = qobject_cast<QWidget *>(o);
        if (!hijo || hijo->isWindow() || !hijo->isVisibleTo(raiz))
            continue;
        const QRect r(hijo->mapTo(raiz, QPoint()), hijo->size());
        if (r.left() < 0 || r.right() >= ancho)
            fuera << QStringLiteral("%1 «%2» %3..%4 de %5")
                         .arg(QString::fromLatin1(hijo->metaObject()->className()), hijo->objectName())
                         .arg(r.left())
                         .arg(r.right())
                         .arg(ancho);
        if (!qobject_cast<QAbstractScrollArea *>(hijo))
            masAnchos(raiz, hijo, ancho, fuera);
    }
}

QString describir(QWidget *w)
{
    const auto *l = qobject_cast<QLabel *>(w);
    const auto *b = qobject_cast<QAbstractButton *>(w);
    const QString texto = l ? l->text() : b ? b->text() : w->accessibleName();
    return QStringLiteral("%1 «%2» %3×%4: %5")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
        .arg(w->width())
        .arg(w->height())
        .arg(texto.left(60));
}

// Every text shown under `raiz` that does not fit its rectangle: a label
// whose text is wider or taller than the room it was given (and so is drawn
// cut), a tile or a report bar that had to end a text in "…". Lines made to
// give way with "…" (names and paths from outside) do so on purpose.
QStringList cortados(QWidget *raiz)
{
    QStringList fuera;
    const auto todos = raiz->findChildren<QWidget *>();
    for (QWidget *w : todos) {
        if (w->isWindow() || !w->isVisibleTo(raiz) || w->width() <= 0)
            continue;
        if (qobject_cast<LineaRecortada *>(w))
            continue;
        if (auto *l = qobject_cast<QLabel *>(w)) {
            if (l->text().isEmpty() || !l->pixmap().isNull())
                continue;
            // One pixel of slack for rounding in the layouts.
            const bool cabe = l->wordWrap() ? l->heightForWidth(l->width()) <= l->height() + 1
                                            : l->sizeHint().width() <= l->width() + 1
                                                  && l->minimumSizeHint().height() <= l->height() + 1;
            if (!cabe)
                fuera << describir(l);
        } else if (auto *b = qobject_cast<BotonGrande *>(w)) {
            if (b->recortado() || b->heightForWidth(b->width()) > b->height() + 1)
                fuera << describir(b);
        } else if (auto *f = qobject_cast<FilaBarra *>(w)) {
            if (f->recortado())
                fuera << describir(f);
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            // A layout short of room squeezes a button below its least size:
            // its text loses letters at both ends.
            if (!b->text().isEmpty() && b->width() + 1 < b->minimumSizeHint().width())
                fuera << describir(b);
        }
    }
    return fuera;
}

struct Tamano
{
    const char *nombre;
    QSize medida;
};

const QList<Tamano> &tamanos()
{
    static const QList<Tamano> t{{"940", QSize(VistaPrincipal::anchoMinimo, VistaPrincipal::altoMinimo)},
                                 {"1400", QSize(1400, 1000)}};
    return t;
}

// Ordinary readings of a phone some years old, for the sheets that show them.
DatosBateria bateriaCorriente()
{
    DatosBateria d;
    d.ciclos = 812;
    d.maxima = 2900;
    d.disenio = 3279;
    d.nominal = 3100;
    d.actual = 64;
    d.temperatura = 3120;
    d.voltaje = 3870;
    d.minutosRestantes = 95;
    d.desconexiones = 3;
    return d;
}

InformePermisos permisosCorrientes()
{
    static const QStringList todas{"Cámara", "Micrófono", "Ubicación", "Contactos", "Tus fotos", "Calendario",
                                   "Bluetooth", "Red local", "Siri"};
    InformePermisos p;
    for (int i = 0; i < 24; ++i) {
        const int n = i % todas.size();
        p.apps << AppConPermisos{QStringLiteral("es.app%1").arg(i), QStringLiteral("Aplicación número %1").arg(i),
                                 todas.mid(0, n + 1), todas.mid(0, n / 3), i % 4 == 0, i % 5,
                                 i % 5 ? QStringList{QStringLiteral("anuncios.example")} : QStringList{}};
    }
    p.rastreadoras = 6;
    p.conPermisos = 24;
    for (const QString &t : todas)
        p.reparto.insert(t, 3 + t.size());
    return p;
}

QList<AppDormida> dormidasCorrientes()
{
    QList<AppDormida> r;
    for (int i = 0; i < 20; ++i)
        r << AppDormida{QStringLiteral("es.dormida%1").arg(i), QStringLiteral("App dormida %1").arg(i),
                        qint64(i + 1) * 48'000'000, i % 5 ? std::optional<qint64>(200 + 30 * i) : std::nullopt};
    return r;
}

// Sheets whose body is a list: they take the room the window gives.
bool esLista(int hoja)
{
    return QList<int>{int(Hoja::apps), int(Hoja::misDatos), int(Hoja::dormidas), int(Hoja::permisos)}.contains(hoja);
}

// A sheet fits inside the window it hangs on; one whose body is a list
// takes all the room the window leaves it.
QString encajaEnLaVentana(const QDialog &hoja, QSize ventana, bool lista)
{
    const QSize libre = ventana - QSize(2 * PresentadorHojas::margen, 2 * PresentadorHojas::margen);
    if (hoja.width() > libre.width() || hoja.height() > libre.height())
        return QStringLiteral("%1×%2 no cabe en %3×%4").arg(hoja.width()).arg(hoja.height()).arg(ventana.width()).arg(ventana.height());
    if (lista && hoja.size() != libre)
        return QStringLiteral("%1×%2 en vez de %3×%4").arg(hoja.width()).arg(hoja.height()).arg(libre.width()).arg(libre.height());
    return {};
}

double luminancia(const QColor &c)
{
    auto canal = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
}

QColor sobre(const QColor &tinta, const QColor &fondo)
{
    const double a = tinta.alphaF();
    return QColor::fromRgbF(float(tinta.redF() * a + fondo.redF() * (1 - a)), float(tinta.greenF() * a + fondo.greenF() * (1 - a)),
                            float(tinta.blueF() * a + fondo.blueF() * (1 - a)));
}

double contraste(const QColor &tinta, const QColor &fondo)
{
    const double a = luminancia(sobre(tinta, fondo));
    const double b = luminancia(fondo);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace

class PruebaEncaje : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    std::unique_ptr<Modelo> modelo;
    std::unique_ptr<VistaPrincipal> ventana;
    std::shared_ptr<AutenticadorGuionado> autenticador;
    std::shared_ptr<EscritorioFalso> escritorio;
    std::unique_ptr<ServidorPrueba> servidor;
    int mundo = -1;

    void prepararMundo(int nuevo)
    {
        if (nuevo == mundo && ventana)
            return;
        ventana.reset();
        modelo.reset();
        banco.reset();
        servidor.reset();
        mundo = nuevo;
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        QFile logo(QStringLiteral(BREZAL_RECURSOS_FUENTE "/logo.png"));
        QVERIFY(logo.open(QIODevice::ReadOnly));
        banco->escribirFichero(banco->recursos() + QStringLiteral("/logo.png"), logo.readAll());
        Marca::olvidarLogo();
        if (nuevo != faltan) {
            banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"),
                                   QStringLiteral("idevicebackup2"), QStringLiteral("pymobiledevice3")});
        }
        if (nuevo == motorQueFalla) {
            banco->instalarFalsos({QStringLiteral("motor")});
            banco->instalarPythonPipx();
            banco->escenario(QStringLiteral("motor"),
                             QJsonObject{{"casos", QJsonArray{QJsonObject{
                                                       {"pasos", QJsonArray{QJsonObject{
                                                                     {"json", QJsonObject{{"tipo", "error"},
                                                                                          {"motivo", kMotivoLargo}}}}}},
                                                       {"estado", 1}}}}});
        }
        if (nuevo == conOferta) {
            // Installed in a folder of its own, so the page offers to install.
            const QString app = banco->raiz() + QStringLiteral("/brezal");
            banco->escribirFichero(app + QStringLiteral("/bin/brezal"), "x");
            banco->escribirFichero(app + QStringLiteral("/share/brezal/logo.png"), "x");
            banco->escribirFichero(app + QLatin1Char('/') + Actualizador::marcaCarpetaPropia(), "");
            Entorno::ponerEjecutable(app + QStringLiteral("/bin/brezal"));
            servidor = std::make_unique<ServidorPrueba>();
            // What the server offers: its archive is not an update, which the
            // page says once it has tried.
            const QByteArray zip("PK\x03\x04 esto no es un zip");
            servidor->responder(QStringLiteral("/brezal.zip"), {200, zip, "application/zip"});
            const QJsonObject manifiesto{
                {"version", "2027.1.3"},
                {"url", servidor->url(QStringLiteral("/brezal.zip"))},
                {"notas", "Las copias de seguridad cifradas se hacen más deprisa.\nArreglado el mapa de las fotos."},
                {"sha256", QString::fromLatin1(QCryptographicHash::hash(zip, QCryptographicHash::Sha256).toHex())}};
            servidor->responder(QStringLiteral("/latest.json"), {200, QJsonDocument(manifiesto).toJson()});
            qputenv("BZ_MANIFEST_URL", servidor->url(QStringLiteral("/latest.json")).toUtf8());
        }
        QList<IPhoneFalso> iphones;
        if (nuevo == conIPhone || nuevo == nombreLargo || nuevo == motorQueFalla || nuevo == conOferta) {
            IPhoneFalso uno;
            uno.udid = kUdid;
            uno.nombre = nuevo == nombreLargo ? kNombreLargo : QStringLiteral("iPhone de Ana");
            // One that encrypts its backups with no password kept here: the
            // settings page's longest line on encryption.
            if (nuevo == conIPhone)
                uno.cifra = QStringLiteral("true");
            iphones << uno;
        }
        if (nuevo == nombreLargo) {
            // A second one brings the picker into the device card.
            IPhoneFalso otro;
            otro.udid = kOtro;
            otro.nombre = kNombreLargo + QStringLiteral(" 2");
            iphones << otro;
        }
        banco->conectarIPhones(iphones);
        QStringList conocidos{kUdid, kOtro};
        QSettings().setValue(QStringLiteral("iPhonesConocidos"), conocidos);
        modelo = std::make_unique<Modelo>();
        QSignalSpy fin(modelo.get(), &Modelo::busquedaTerminada);
        QVERIFY(esperar(fin));
        QCOMPARE(Herramientas::todoListo(), nuevo != faltan);
        QTRY_VERIFY_WITH_TIMEOUT(!modelo->tarea().enMarcha(), 10000);
        // A failing engine's panel stays: its reason must fit beside every page.
        if (nuevo != motorQueFalla)
            modelo->tarea().cerrarAviso();
        if (nuevo == nombreLargo) {
            // Everything the full header can show at once.
            modelo->ponerBateriaSalud(79);
            modelo->ponerBateriaCiclos(812);
        }

        ventana = std::make_unique<VistaPrincipal>(*modelo, Fabricas::deLaAplicacion());
        Cerradura::ponerPedirContrasena([](QString) -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("clave");
        });
        ventana->resize(VistaPrincipal::anchoMinimo, VistaPrincipal::altoMinimo);
        ventana->show();
        QVERIFY(QTest::qWaitForWindowExposed(ventana.get(), kEsperaMaxima));
        QTRY_VERIFY(ventana->cerradura().abierta());
        // The window asks for the manifest once it is on screen; elsewhere
        // the address is empty and nothing is offered.
        QTRY_COMPARE(Actualizador::compartido().hayActualizacion(), nuevo == conOferta);
    }

    // Sidebar rows that the column does not show whole, and shortcut hints
    // that have no room beside their title.
    QStringList filasFuera() const
    {
        QStringList fuera;
        QListView &lista = ventana->barra().vista();
        const QRect vista = lista.viewport()->rect();
        if (lista.verticalScrollBar()->isVisible())
            fuera << QStringLiteral("la barra lateral necesita desplazarse");
        for (Seccion s : Seccion::todas()) {
            const QRect fila = lista.visualRect(ventana->barra().lista().indiceDe(s));
            if (!vista.contains(fila))
                fuera << QStringLiteral("fila «%1» en %2..%3 de %4")
                             .arg(s.titulo())
                             .arg(fila.top())
                             .arg(fila.bottom())
                             .arg(vista.height());
            const QString atajo = ListaSecciones::textoAtajo(s);
            if (!atajo.isEmpty() && FilaMenu::anchoFila(s.titulo(), atajo) > vista.width())
                fuera << QStringLiteral("atajo de «%1» sin sitio").arg(s.titulo());
        }
        return fuera;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Tema::aplicar(*qApp);
        autenticador = std::make_shared<AutenticadorGuionado>();
        Autenticador::ponerActual(autenticador);
        Llavero::ponerAlmacen(std::make_shared<AlmacenEnMemoria>());
        escritorio = EscritorioFalso::instalar();
    }

    void cleanupTestCase()
    {
        ventana.reset();
        modelo.reset();
        banco.reset();
        servidor.reset();
        Diario::reiniciarParaPruebas();
        Marca::olvidarLogo();
        Cerradura::ponerPedirContrasena(nullptr);
        Autenticador::ponerActual(nullptr);
        Llavero::ponerAlmacen(nullptr);
        Escritorio::poner(nullptr);
    }

    void paginas_data()
    {
        QTest::addColumn<int>("mundo");
        QTest::addColumn<Seccion>("seccion");
        QTest::addColumn<QSize>("tamano");
        for (const Tamano &t : tamanos()) {
            for (int m : {faltan, sinIPhone, conIPhone, nombreLargo, motorQueFalla, conOferta}) {
                const QList<Seccion> secciones = m == faltan ? QList<Seccion>{Seccion::resumen} : Seccion::todas();
                for (Seccion s : secciones)
                    QTest::addRow("%s, %s, %s", t.nombre, nombreMundo(m), qPrintable(s.titulo())) << m << s << t.medida;
            }
        }
    }

    // At the smallest window and at a large one every page fits its column:
    // nothing is wider than the room the page has, so every switch and button
    // can be reached, and no text is cut. A page that is mainly a list or a
    // grid reaches the foot of the column and scrolls by itself.
    void paginas()
    {
        QFETCH(int, mundo);
        QFETCH(Seccion, seccion);
        QFETCH(QSize, tamano);
        prepararMundo(mundo);
        ventana->resize(tamano);
        ventana->ponerSeccion(seccion);
        // Pages fill in what they read after they show.
        QTest::qWait(50);
        esperarQueSeCalme();
        QCOMPARE(ventana->size(), tamano);

        const QString fichero = Capturas::ruta(QStringLiteral("encaje-%1-%2-%3.png"))
                                    .arg(tamano.width())
                                    .arg(QString::fromLatin1(nombreMundo(mundo)), seccion.titulo().replace(u' ', u'-'));
        QVERIFY(ventana->grab().save(fichero));

        QWidget *raiz = nullptr;
        int ancho = 0;
        switch (ventana->contenido()) {
        case VistaPrincipal::Contenido::faltanHerramientas:
            raiz = ventana->findChild<VistaFaltanHerramientas *>();
            break;
        case VistaPrincipal::Contenido::sinIPhone:
            raiz = ventana->findChild<VistaSinIPhone *>();
            break;
        case VistaPrincipal::Contenido::pagina: {
            QWidget *w = ventana->cabecera();
            QScrollArea *area = nullptr;
            for (; w && !area; w = w->parentWidget())
                area = qobject_cast<QScrollArea *>(w);
            QVERIFY(area);
            raiz = area->viewport();
            // What the area holds is never wider than what it shows.
            QVERIFY2(area->widget()->width() <= raiz->width(),
                     qPrintable(QStringLiteral("%1 > %2").arg(area->widget()->width()).arg(raiz->width())));
            if (Fabricas::deLaAplicacion().llenan.contains(seccion) && ventana->pagina()) {
                // One scroll bar, the page's own: the column does not scroll
                // around it, and the page takes the height below the header.
                QVERIFY(!area->verticalScrollBar()->isVisible());
                const QRect enArea(ventana->pagina()->mapTo(raiz, QPoint()), ventana->pagina()->size());
                QVERIFY2(enArea.bottom() >= raiz->height() - 40,
                         qPrintable(QStringLiteral("la página acaba en %1 de %2").arg(enArea.bottom()).arg(raiz->height())));
            }
            break;
        }
        }
        QVERIFY(raiz && raiz->isVisible());
        // Whatever shows above the pages, the sidebar keeps every row in view
        // and every shortcut beside its title.
        const QStringList lateral = filasFuera();
        QVERIFY2(lateral.isEmpty(), qPrintable(lateral.join(QLatin1Char('\n'))));
        ancho = raiz->width();
        QVERIFY(ancho <= ventana->width() - ventana->barra().width());
        QStringList fuera;
        masAnchos(raiz, raiz, ancho, fuera);

        QVERIFY2(fuera.isEmpty(), qPrintable(fuera.join(QLatin1Char('\n'))));
        // A reading that arrives late (the battery, the access message) adds
        // a line that is laid out on a later turn: the layout is judged once
        // it has settled, and a cut that stays fails after the bound.
        QStringList cortes = cortados(ventana.get());
        for (QDeadlineTimer plazo(kEsperaMaxima); !cortes.isEmpty() && !plazo.hasExpired();) {
            QTest::qWait(20);
            cortes = cortados(ventana.get());
        }
        if (auto *ayuda = qobject_cast<VistaAyudaLegal *>(ventana->pagina())) {
            // The legal text is the longest there is: its tab too.
            ayuda->ponerPestana(1);
            QCoreApplication::processEvents();
            ventana->grab().save(QString(fichero).replace(QStringLiteral(".png"), QStringLiteral("-legal.png")));
            cortes << cortados(ventana.get());
        }
        QVERIFY2(cortes.isEmpty(), qPrintable(cortes.join(QLatin1Char('\n'))));
    }

    void resultadoDeActualizarALaVista_data()
    {
        QTest::addColumn<QSize>("tamano");
        for (const Tamano &t : tamanos())
            QTest::addRow("%s", t.nombre) << t.medida;
    }

    // What comes of "Actualizar ahora" shows where the button was pressed,
    // without scrolling, though the task panel takes the foot of the column.
    void resultadoDeActualizarALaVista()
    {
        QFETCH(QSize, tamano);
        prepararMundo(conOferta);
        ventana->resize(tamano);
        Tarea &t = modelo->tarea();
        t.ponerTitulo(QStringLiteral("Copia de seguridad completa"));
        t.ponerTerminadaBien(false);
        t.ponerOculta(false);
        ventana->ponerSeccion(Seccion::actualizar);
        QTRY_VERIFY(ventana->panelTarea() && ventana->panelTarea()->isVisible());
        esperarQueSeCalme();
        QPointer<QWidget> pagina = ventana->pagina();
        QVERIFY(pagina);
        QAbstractButton *instalar = nullptr;
        for (QAbstractButton *b : pagina->findChildren<QAbstractButton *>())
            if (b->text() == QStringLiteral("Actualizar ahora") && b->isVisible())
                instalar = b;
        QVERIFY(instalar);
        instalar->click();
        QTRY_VERIFY(Actualizador::compartido().avisoDescarga().has_value());
        const QString aviso = *Actualizador::compartido().avisoDescarga();
        QVERIFY2(aviso.startsWith(QStringLiteral("No pude instalar la actualización. ")), qPrintable(aviso));
        QScrollArea *area = nullptr;
        for (QWidget *w = pagina; w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea *>(w);
        QVERIFY(area);
        auto aLaVista = [&] {
            for (const QLabel *l : pagina->findChildren<QLabel *>()) {
                if (l->text() != aviso || !l->isVisible())
                    continue;
                const QRect r(l->mapTo(area->viewport(), QPoint()), l->size());
                return area->viewport()->rect().contains(r);
            }
            return false;
        };
        QTRY_VERIFY(aLaVista());
        ventana->grab().save(Capturas::ruta(QStringLiteral("encaje-actualizar-fallo-%1.png").arg(tamano.width())));
        t.cerrarAviso();
    }

    void hojas_data()
    {
        QTest::addColumn<int>("hoja");
        QTest::addColumn<QSize>("tamano");
        for (const Tamano &t : tamanos()) {
            for (Hoja h : {Hoja::apps, Hoja::informe, Hoja::vender, Hoja::bateria, Hoja::bienvenida, Hoja::misDatos,
                           Hoja::dormidas, Hoja::permisos})
                QTest::addRow("%s, hoja %d", t.nombre, int(h)) << int(h) << t.medida;
        }
    }

    // No text of a sheet is cut either, over the small window and the large
    // one, and every sheet fits inside the window.
    void hojas()
    {
        QFETCH(int, hoja);
        QFETCH(QSize, tamano);
        prepararMundo(conIPhone);
        ventana->resize(tamano);
        QCoreApplication::processEvents();
        switch (Hoja(hoja)) {
        case Hoja::apps:
            ventana->ponerVerApps(true);
            break;
        case Hoja::informe: {
            // The longest names of the reports the application builds.
            const QList<Informe::Barra> barras{
                Informe::Barra(QStringLiteral("Copia de seguridad"), 0.4, QStringLiteral("hace 3 días"), 0),
                Informe::Barra(QStringLiteral("Espacio del iPhone"), 0.8, QStringLiteral("80 % ocupado"), 1),
                Informe::Barra(QStringLiteral("Apps, mensajes y sistema"), 0.3, QStringLiteral("38,2 GB"), 2)};
            modelo->ponerInforme(Informe(QStringLiteral("Cómo está todo"), QStringLiteral("iPhone de Ana"), {},
                                         {Informe::BloqueBarras(QStringLiteral("Este mes"), std::nullopt, barras)}));
            break;
        }
        case Hoja::vender:
            modelo->ponerVerVender(true);
            break;
        case Hoja::bienvenida: {
            Dispositivo d;
            d.id = kUdid;
            d.nombre = QStringLiteral("iPhone de Ana");
            modelo->ponerIPhoneNuevo(d);
            break;
        }
        case Hoja::misDatos:
            modelo->ponerVerMisDatos(true);
            break;
        case Hoja::dormidas:
            modelo->ponerDormidas(dormidasCorrientes());
            modelo->ponerDormidasConTamanos(true);
            modelo->ponerDormidasSinDato(4);
            modelo->ponerDormidasUdid(kUdid);
            modelo->ponerVerDormidas(true);
            break;
        case Hoja::bateria:
            modelo->ponerBateria(bateriaCorriente());
            modelo->ponerBateriaHistorial(DatosBateria::Historial{{QStringLiteral("2025-01-10"), 97},
                                                                  {QStringLiteral("2025-07-02"), 93},
                                                                  {QStringLiteral("2026-01-15"), 90},
                                                                  {QStringLiteral("2026-06-20"), 88}});
            modelo->ponerVerBateria(true);
            break;
        case Hoja::permisos:
            modelo->ponerPermisos(permisosCorrientes());
            modelo->ponerVerPermisos(true);
            break;
        default:
            QFAIL("hoja sin abrir");
        }
        QTRY_COMPARE(ventana->hojas().abiertas().size(), 1);
        QPointer<QDialog> abierta = ventana->hojas().abiertas().first();
        QVERIFY(QTest::qWaitForWindowExposed(abierta.data(), kEsperaMaxima));
        if (auto *dormidas = abierta->findChild<VistaAppsDormidas *>()) {
            // The footer while an uninstall goes on says the most.
            dormidas->estado().marcarTodas();
            dormidas->estado().ponerEnCurso(true);
            dormidas->estado().ponerProgreso(std::pair(3, 20));
        }
        QTest::qWait(50);
        QCoreApplication::processEvents();
        abierta->grab().save(Capturas::ruta(QStringLiteral("encaje-hoja-%1-%2.png").arg(tamano.width()).arg(hoja)));
        QStringList cortes = cortados(abierta.data());
        // The battery's figures are ordinary ones: none has to give way.
        for (LineaRecortada *l : abierta->findChildren<LineaRecortada *>())
            if (l->isVisibleTo(abierta) && l->parentWidget()->objectName() == QStringLiteral("barra") && l->recortada())
                cortes << describir(l);
        const QString encaje = encajaEnLaVentana(*abierta, ventana->size(), esLista(hoja));
        if (Hoja(hoja) == Hoja::dormidas)
            abierta->findChild<VistaAppsDormidas *>()->estado().ponerEnCurso(false);
        abierta->reject();
        QTRY_VERIFY(ventana->hojas().abiertas().isEmpty());
        QVERIFY2(cortes.isEmpty(), qPrintable(cortes.join(QLatin1Char('\n'))));
        QVERIFY2(encaje.isEmpty(), qPrintable(encaje));
    }

    // An open sheet follows the window: larger, a list sheet takes the new
    // room; smaller again, it fits again.
    void hojaSigueALaVentana()
    {
        prepararMundo(conIPhone);
        ventana->resize(VistaPrincipal::anchoMinimo, VistaPrincipal::altoMinimo);
        QCoreApplication::processEvents();
        ventana->ponerVerApps(true);
        QTRY_COMPARE(ventana->hojas().abiertas().size(), 1);
        QPointer<QDialog> abierta = ventana->hojas().abiertas().first();
        QVERIFY(QTest::qWaitForWindowExposed(abierta.data()));
        for (const Tamano &t : {tamanos().at(1), tamanos().at(0)}) {
            ventana->resize(t.medida);
            QTRY_COMPARE(ventana->size(), t.medida);
            QTRY_VERIFY2(encajaEnLaVentana(*abierta, t.medida, true).isEmpty(),
                         qPrintable(QString::fromLatin1(t.nombre) + QLatin1Char(' ')
                                    + encajaEnLaVentana(*abierta, t.medida, true)));
        }
        abierta->reject();
        QTRY_VERIFY(ventana->hojas().abiertas().isEmpty());
    }

    void pilaSigueALaVentana_data()
    {
        QTest::addColumn<QSize>("desde");
        QTest::addColumn<QSize>("hasta");
        // A large window made smaller (un-maximised), and the smallest made large.
        QTest::newRow("1400 a 940") << QSize(1400, 1000) << QSize(940, 721);
        QTest::newRow("940 a 1400") << QSize(VistaPrincipal::anchoMinimo, VistaPrincipal::altoMinimo) << QSize(1400, 1000);
    }

    // Sheets over sheets follow the window as the first one does: with "Mis
    // datos" and a chat reader over it open, the window changes size; each
    // sheet then has its rule's size for the window it hangs on, lies inside
    // the application's window and stays centred over what it hangs on. A
    // sheet opened afterwards from the top one takes the size of now, and the
    // whole stack moves with the window.
    void pilaSigueALaVentana()
    {
        QFETCH(QSize, desde);
        QFETCH(QSize, hasta);
        prepararMundo(conIPhone);
        ventana->resize(desde);
        QTRY_COMPARE(ventana->size(), desde);
        modelo->ponerVerMisDatos(true);
        QTRY_COMPARE(ventana->hojas().abiertas().size(), 1);
        QPointer<QDialog> misDatos = ventana->hojas().abiertas().first();
        QVERIFY(QTest::qWaitForWindowExposed(misDatos.data(), kEsperaMaxima));
        auto *vistaMisDatos = misDatos->findChild<VistaMisDatos *>();
        QVERIFY(vistaMisDatos);
        const QString chats = banco->raiz() + QStringLiteral("/chats/Mensajes");
        QVERIFY(QDir().mkpath(chats));
        QPointer<QDialog> mensajes = Visores::abrirConversaciones(vistaMisDatos, chats, QStringLiteral("Mensajes"));
        QVERIFY(QTest::qWaitForWindowExposed(mensajes.data(), kEsperaMaxima));

        // Each sheet against the window it hangs on: its size, and where it
        // lies from its first frame on.
        auto fuera = [&](const QList<QPointer<QDialog>> &pila) {
            QStringList mal;
            const QRect dentro = ventana->frameGeometry();
            for (const QPointer<QDialog> &hoja : pila) {
                if (!hoja)
                    return QStringList{QStringLiteral("una hoja se ha cerrado")};
                const QWidget *debajo = hoja->parentWidget()->window();
                const QSize regla = PresentadorHojas::tamanoPara(*hoja, debajo->size()).boundedTo(ventana->size());
                const QString nombre = hoja->windowTitle();
                if (hoja->size() != regla)
                    mal << QStringLiteral("«%1» mide %2×%3 y no %4×%5")
                               .arg(nombre).arg(hoja->width()).arg(hoja->height()).arg(regla.width()).arg(regla.height());
                if (hoja->width() > ventana->width() || hoja->height() > ventana->height())
                    mal << QStringLiteral("«%1» es mayor que la ventana").arg(nombre);
                if (!dentro.contains(hoja->frameGeometry()))
                    mal << QStringLiteral("«%1» sale de la ventana").arg(nombre);
                const QPoint desvio = hoja->frameGeometry().center() - debajo->frameGeometry().center();
                if ((std::abs(desvio.x()) > 1 || std::abs(desvio.y()) > 1))
                    mal << QStringLiteral("«%1» no está centrada (%2, %3)").arg(nombre).arg(desvio.x()).arg(desvio.y());
            }
            return mal;
        };
        QList<QPointer<QDialog>> pila{misDatos, mensajes};
        // Opened, before the window first changes, each is centred already.
        QVERIFY2(fuera(pila).isEmpty(), qPrintable(fuera(pila).join(QLatin1Char('\n'))));

        ventana->resize(hasta);
        QTRY_COMPARE(ventana->size(), hasta);
        QTRY_VERIFY2(fuera(pila).isEmpty(), qPrintable(fuera(pila).join(QLatin1Char('\n'))));
        // The list sheet under it takes the whole room, as when it opens.
        QVERIFY2(encajaEnLaVentana(*misDatos, hasta, true).isEmpty(), qPrintable(encajaEnLaVentana(*misDatos, hasta, true)));

        auto *lector = mensajes->findChild<QWidget *>();
        QVERIFY(lector);
        QPointer<QDialog> entero = Visores::abrirTextoDado(lector, QStringLiteral("Un mensaje largo."), QStringLiteral("Mensaje"));
        QVERIFY(QTest::qWaitForWindowExposed(entero.data(), kEsperaMaxima));
        pila << entero;
        QVERIFY2(fuera(pila).isEmpty(), qPrintable(fuera(pila).join(QLatin1Char('\n'))));
        mensajes->grab().save(Capturas::ruta(QStringLiteral("encaje-pila-%1-mensajes.png").arg(hasta.width())));
        // The whole stack as a person sees it: each sheet drawn where it lies
        // over the window.
        QImage vista = ventana->grab().toImage();
        {
            QPainter pintor(&vista);
            for (const QPointer<QDialog> &hoja : std::as_const(pila))
                pintor.drawPixmap(hoja->geometry().topLeft() - ventana->geometry().topLeft(), hoja->grab());
        }
        vista.save(Capturas::ruta(QStringLiteral("encaje-pila-%1.png").arg(hasta.width())));

        ventana->move(ventana->pos() + QPoint(13, 17));
        QTRY_VERIFY2(fuera(pila).isEmpty(), qPrintable(fuera(pila).join(QLatin1Char('\n'))));

        entero->reject();
        mensajes->reject();
        QTRY_VERIFY(!entero && !mensajes);
        misDatos->reject();
        QTRY_VERIFY(ventana->hojas().abiertas().isEmpty());
    }

    void selectorDeFotos_data()
    {
        QTest::addColumn<QSize>("tamano");
        QTest::addColumn<bool>("marcas");
        for (const Tamano &t : tamanos()) {
            QTest::addRow("%s, nada marcado", t.nombre) << t.medida << false;
            // The footer at its fullest: the totals, the orange warning and
            // both buttons on.
            QTest::addRow("%s, marcadas sin copiar", t.nombre) << t.medida << true;
        }
    }

    // The camera-roll picker is a sheet like the others: inside the window,
    // taking its room, its footer's texts and buttons whole and in view.
    void selectorDeFotos()
    {
        QFETCH(QSize, tamano);
        QFETCH(bool, marcas);
        prepararMundo(conIPhone);
        ventana->resize(tamano);
        ventana->ponerSeccion(Seccion::fotos);
        QCoreApplication::processEvents();
        auto *fotos = qobject_cast<PanelFotos *>(ventana->pagina());
        QVERIFY(fotos);
        fotos->ponerEligiendo(true);
        QTRY_VERIFY(fotos->hojaElegir());
        QPointer<QDialog> hoja = fotos->hojaElegir();
        QVERIFY(QTest::qWaitForWindowExposed(hoja.data()));
        auto *selector = hoja->findChild<VistaSeleccionFotos *>();
        QVERIFY(selector);
        if (marcas) {
            QTRY_VERIFY(!selector->seleccion().cargando());
            QList<FotoDelCarrete> carrete;
            for (int i = 0; i < 14; ++i) {
                FotoDelCarrete f;
                f.nombre = QStringLiteral("IMG_%1.HEIC").arg(1000 + i);
                f.carpeta = QStringLiteral("100APPLE");
                f.ruta = QStringLiteral("/DCIM/100APPLE/") + f.nombre;
                f.bytes = 95'000'000;
                f.copiado = i % 3 == 0;
                carrete << f;
            }
            selector->seleccion().ponerElementos(ElementoGaleria::agrupar(carrete));
            selector->seleccion().marcarTodas();
            QVERIFY(selector->seleccion().sinCopiarMarcados() > 1);
        }
        QTest::qWait(50);
        QCoreApplication::processEvents();
        hoja->grab().save(Capturas::ruta(QStringLiteral("encaje-selector-%1%2.png")
                                             .arg(tamano.width())
                                             .arg(marcas ? QStringLiteral("-marcas") : QString())));
        auto *aviso = hoja->findChild<QLabel *>(QStringLiteral("sinCopiar"));
        QVERIFY(aviso);
        QCOMPARE(aviso->isVisible(), marcas);
        for (const char *nombre : {"copiar", "borrar"}) {
            auto *boton = hoja->findChild<QAbstractButton *>(QString::fromLatin1(nombre));
            QVERIFY(boton && boton->isVisible());
            QCOMPARE(boton->isEnabled(), marcas);
        }
        // Where a row has room, the footer keeps to one.
        auto *pie = hoja->findChild<PieConBotones *>();
        QVERIFY(pie);
        if (tamano.width() >= 1400)
            QVERIFY(!pie->enDosLineas());
        const QString encaje = encajaEnLaVentana(*hoja, ventana->size(), true);
        QStringList fuera;
        masAnchos(hoja, hoja, hoja->width(), fuera);
        const QStringList cortes = cortados(hoja);
        fotos->ponerEligiendo(false);
        QTRY_VERIFY(!fotos->hojaElegir());
        QVERIFY2(encaje.isEmpty(), qPrintable(encaje));
        QVERIFY2(fuera.isEmpty(), qPrintable(fuera.join(QLatin1Char('\n'))));
        QVERIFY2(cortes.isEmpty(), qPrintable(cortes.join(QLatin1Char('\n'))));
    }

    void titulosDeTareas_data()
    {
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QSize>("tamano");
        // Every title a run of the task is started under.
        static const QStringList titulos{
            QStringLiteral("Abriendo tus contraseñas"),
            QStringLiteral("Activando el cifrado de las copias"),
            QStringLiteral("Actualizando las listas de programas espía"),
            QStringLiteral("Apagando el iPhone"),
            QStringLiteral("Apartando los vídeos de las fotos en vivo"),
            QStringLiteral("Apuntando la salud de la batería"),
            QStringLiteral("Borrando TODAS las fotos del iPhone"),
            QStringLiteral("Borrando datos del ordenador"),
            QStringLiteral("Borrando del ordenador"),
            QStringLiteral("Borrando lo que has marcado"),
            QStringLiteral("Buscando fotos en ráfaga"),
            QStringLiteral("Buscando fotos en vivo"),
            QStringLiteral("Buscando fotos que a lo mejor no valen"),
            QStringLiteral("Buscando fotos repetidas"),
            QStringLiteral("Buscando programas espía"),
            QStringLiteral("Calculando qué se puede borrar"),
            QStringLiteral("Comprobando el iPhone"),
            QStringLiteral("Comprobando la contraseña de las copias"),
            QStringLiteral("Convirtiendo a JPG"),
            QStringLiteral("Copia de seguridad"),
            QStringLiteral("Copia de seguridad completa"),
            QStringLiteral("Copiando fotos y vídeos"),
            QStringLiteral("Copiando lo que has marcado"),
            QStringLiteral("Devolviendo la copia al iPhone"),
            QStringLiteral("Dibujando el mapa de tus fotos"),
            QStringLiteral("Encogiendo los vídeos"),
            QStringLiteral("Leyendo el carrete"),
            QStringLiteral("Liberando espacio en el iPhone"),
            QStringLiteral("Mandando archivos al iPhone"),
            QStringLiteral("Mirando el carrete del iPhone"),
            QStringLiteral("Mirando la batería"),
            QStringLiteral("Mirando la red"),
            QStringLiteral("Mirando qué apps no abres"),
            QStringLiteral("Mirando qué pide cada app"),
            QStringLiteral("Ordenando tus fotos"),
            QStringLiteral("Preparando el informe del iPhone"),
            QStringLiteral("Probando el localizador"),
            QStringLiteral("Quitando el perfil"),
            QStringLiteral("Quitando la localización"),
            QStringLiteral("Recuperando las fotos de la copia"),
            QStringLiteral("Recuperar las fotos"),
            QStringLiteral("Reiniciando el iPhone"),
            QStringLiteral("Revisando la seguridad"),
            QStringLiteral("Revisando la seguridad del iPhone"),
            QStringLiteral("Sacando tus datos de la copia"),
            QStringLiteral("Separando los vídeos"),
            QStringLiteral("Trabajando"),
            QStringLiteral("Trayendo informes de fallos"),
            QStringLiteral("Trayendo los iconos de tus apps"),
            QStringLiteral("Trayendo tu fondo de pantalla"),
            QStringLiteral("Vaciando el carrete del iPhone"),
        };
        for (const Tamano &t : tamanos()) {
            for (const QString &titulo : titulos)
                QTest::addRow("%s, %s", t.nombre, qPrintable(titulo)) << titulo << t.medida;
        }
    }

    // Every task title stays whole in the task panel beside the widest end
    // it can have ("No se completó" and the close button): on one line, or
    // on two in a narrow column.
    void titulosDeTareas()
    {
        QFETCH(QString, titulo);
        QFETCH(QSize, tamano);
        prepararMundo(conIPhone);
        ventana->resize(tamano);
        ventana->ponerSeccion(Seccion::resumen);
        Tarea &t = modelo->tarea();
        t.ponerTitulo(titulo);
        t.ponerTerminadaBien(false);
        t.ponerOculta(false);
        QTRY_VERIFY(ventana->panelTarea() && ventana->panelTarea()->isVisible());
        PanelTarea *panel = ventana->panelTarea();
        auto *rotulo = panel->findChild<QLabel *>(QStringLiteral("titulo"));
        QVERIFY(rotulo);
        QTRY_COMPARE(rotulo->text(), titulo);
        QTest::qWait(20);
        QCoreApplication::processEvents();
        if (titulo.size() > 40)
            panel->grab().save(Capturas::ruta(QStringLiteral("encaje-tarea-%1.png").arg(tamano.width())));
        QStringList cortes = cortados(panel);
        for (QDeadlineTimer plazo(kEsperaMaxima); !cortes.isEmpty() && !plazo.hasExpired();) {
            QTest::qWait(20);
            cortes = cortados(panel);
        }
        QStringList fuera;
        masAnchos(panel, panel, panel->width(), fuera);
        t.cerrarAviso();
        QVERIFY2(cortes.isEmpty(), qPrintable(cortes.join(QLatin1Char('\n'))));
        QVERIFY2(fuera.isEmpty(), qPrintable(fuera.join(QLatin1Char('\n'))));
    }

    // A name too long for the header line is cut with "…", whole in the model.
    void cabeceraRecorta()
    {
        prepararMundo(nombreLargo);
        ventana->ponerSeccion(Seccion::copias);
        QCoreApplication::processEvents();
        auto *nombre = ventana->cabecera()->findChild<LineaRecortada *>(QStringLiteral("principal"));
        QVERIFY(nombre && nombre->isVisible());
        QCOMPARE(nombre->text(), kNombreLargo);
        // The name gave way, and what shows ends in the mark; the free space
        // after it is whole.
        QVERIFY(nombre->recortada());
        QVERIFY(nombre->visible().endsWith(QStringLiteral("\u2026")));
        auto *secundario = ventana->cabecera()->findChild<QLabel *>(QStringLiteral("secundario"));
        QVERIFY(secundario && secundario->isVisible());
        QVERIFY2(cortados(ventana->cabecera()).isEmpty(), qPrintable(cortados(ventana->cabecera()).join(u'\n')));
    }

    void cabeceraSinIPhone_data()
    {
        QTest::addColumn<QSize>("tamano");
        for (const Tamano &t : tamanos())
            QTest::newRow(t.nombre) << t.medida;
    }

    // Without an iPhone, on every page with the header, the fixed words and
    // the explanation after them are whole: at the window's first size the
    // explanation goes under them.
    void cabeceraSinIPhone()
    {
        QFETCH(QSize, tamano);
        prepararMundo(sinIPhone);
        ventana->resize(tamano);
        QTRY_COMPARE(ventana->size(), tamano);
        int conCabecera = 0;
        for (Seccion s : Seccion::todas()) {
            ventana->ponerSeccion(s);
            QCoreApplication::processEvents();
            Cabecera *cabecera = ventana->cabecera();
            if (!cabecera || !cabecera->isVisible())
                continue;
            ++conCabecera;
            auto *principal = cabecera->findChild<LineaRecortada *>(QStringLiteral("principal"));
            QVERIFY(!principal->recortada());
            QCOMPARE(principal->visible(), QStringLiteral("Sin iPhone conectado"));
            auto *secundario = cabecera->findChild<QLabel *>(QStringLiteral("secundario"));
            QVERIFY(secundario && secundario->isVisible());
            QCOMPARE(secundario->text(), QStringLiteral("· esto funciona con lo que ya está en el ordenador"));
            QCOMPARE(secundario->font(), Letra::pequena());
            const auto *recortable = qobject_cast<LineaRecortada *>(secundario);
            // Whole once the header has laid itself out for this page's title.
            QTRY_VERIFY2(recortable ? !recortable->recortada() : cortados(cabecera).isEmpty(),
                         qPrintable(s.titulo() + QLatin1Char(' ')
                                    + (recortable ? recortable->visible() : cortados(cabecera).join(u' '))));
            if (s == Seccion::copias)
                cabecera->grab().save(
                    Capturas::ruta(QStringLiteral("encaje-cabecera-sin-iphone-%1.png").arg(tamano.width())));
        }
        QVERIFY(conCabecera > 0);
    }

    // Every shortcut hint fits beside its title in the sidebar, at the
    // width the column starts with and at its narrowest.
    void atajosCaben()
    {
        prepararMundo(conIPhone);
        BarraLateral &barra = ventana->barra();
        QVERIFY(barra.width() >= BarraLateral::anchoNecesario());
        QVERIFY(barra.minimumWidth() >= BarraLateral::anchoNecesario());
        const int util = barra.vista().viewport()->width();
        int conAtajo = 0;
        for (Seccion s : Seccion::todas()) {
            const QString atajo = ListaSecciones::textoAtajo(s);
            if (atajo.isEmpty())
                continue;
            ++conAtajo;
            QVERIFY2(FilaMenu::anchoFila(s.titulo(), atajo) <= util, qPrintable(s.titulo() + QLatin1Char(' ') + atajo));
        }
        QCOMPARE(conAtajo, 9);
        barra.grab().save(Capturas::ruta(QStringLiteral("encaje-barra.png")));
    }

    void contrasteDeLaBarra_data()
    {
        QTest::addColumn<QColor>("tinta");
        QTest::addColumn<QColor>("fondo");
        QTest::newRow("atajo y fila bloqueada") << FilaMenu::tintaTenue() << BarraLateral::fondo();
        QTest::newRow("texto de una fila") << Colores::texto() << BarraLateral::fondo();
    }

    // Hints and dimmed rows still read: at least 4.5 to 1 against their ground.
    void contrasteDeLaBarra()
    {
        QFETCH(QColor, tinta);
        QFETCH(QColor, fondo);
        const double c = contraste(tinta, fondo);
        QVERIFY2(c >= 4.5, qPrintable(QString::number(c)));
    }
};

QTEST_MAIN(PruebaEncaje)
#include "tst_encaje.moc"
