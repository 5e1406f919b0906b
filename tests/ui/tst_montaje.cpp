#include "Capturas.h"
#include "AutenticadorGuionado.h"
#include "Banco.h"
#include "EsperaDelModelo.h"

#include "core/Herramientas.h"
#include "core/Modelo.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "tasks/vistas/BotonAvisos.h"
#include "tasks/vistas/PanelAvisos.h"
#include "ui/Cerradura.h"
#include "ui/ListaSecciones.h"
#include "ui/Marca.h"
#include "ui/vistas/Alerta.h"
#include "ui/vistas/Cabecera.h"
#include "ui/vistas/DialogoContrasena.h"
#include "ui/vistas/PanelTarea.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/TarjetaDispositivo.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/VistaBloqueo.h"
#include "ventana/BarraLateral.h"
#include "ventana/VistaFaltanHerramientas.h"
#include "ventana/VistaPrincipal.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <memory>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

enum Mundo { faltan, conIPhone };

// The window's own prompt, when one is showing.
DialogoContrasena *preguntaVisible()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<DialogoContrasena *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Resumes once the lock has answered a confirmation, and says how.
QCoro::Task<> confirmarEn(std::optional<bool> *respuesta, QString motivo)
{
    const bool si = co_await Cerradura::confirmar(std::move(motivo));
    *respuesta = si;
}

QJsonObject paso(const QString &clave, const QJsonValue &valor)
{
    return QJsonObject{{clave, valor}};
}

// The engine as the fake plays it: the network reading the model starts for
// a new iPhone answers with good facts; with `copia`, a photo copy that goes
// on until it is cancelled, three of ten done.
QJsonArray escenarioMotor(bool copia)
{
    QJsonArray casos{QJsonObject{
        {"prefijo", QJsonArray{"red"}},
        {"pasos", QJsonArray{paso(QStringLiteral("json"),
                                  QJsonObject{{"tipo", "red"}, {"operador", "Movistar"}, {"telefono", "+34 600 123 456"},
                                              {"sim_estado", "Lista"}, {"wifi_on", true}, {"avion", false}})}},
    }};
    if (copia) {
        casos.append(QJsonObject{
            {"prefijo", QJsonArray{"copiar"}},
            {"pasos", QJsonArray{paso(QStringLiteral("json"), QJsonObject{{"tipo", "progreso"}, {"hechos", 3}, {"total", 10}}),
                                 paso(QStringLiteral("linea"), QStringLiteral("IMG_0412.HEIC")),
                                 paso(QStringLiteral("colgar"), true)}},
        });
    }
    return casos;
}

void guardar(const QImage &imagen, const QString &nombre)
{
    const QString ruta = Capturas::ruta(nombre);
    QVERIFY2(imagen.save(ruta), qPrintable(ruta));
}

} // namespace

class PruebaMontaje : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // Answers a scripted prompt that is waiting.
    void contestar();

private:
    std::unique_ptr<Banco> banco;
    std::unique_ptr<Modelo> modelo;
    std::unique_ptr<VistaPrincipal> ventana;
    std::shared_ptr<AutenticadorGuionado> autenticador;
    QHash<Seccion, int> construidas;
    std::optional<QString> respuesta;
    bool esperar = false;
    QStringList motivos;

    // A prompt without a dialog: it answers `respuesta`, after `contestar`
    // when `esperar` is set.
    void preguntarConGuion()
    {
        Cerradura::ponerPedirContrasena([this](QString motivo) -> QCoro::Task<std::optional<QString>> {
            motivos << motivo;
            if (esperar)
                co_await qCoro(this, &PruebaMontaje::contestar);
            co_return respuesta;
        });
    }

    Fabricas fabricas()
    {
        Fabricas f;
        for (Seccion s : Seccion::todas()) {
            f.paginas.insert(s, [this, s](VistaPrincipal &) -> QWidget * {
                ++construidas[s];
                auto *p = new QLabel(QStringLiteral("Página de ") + s.titulo());
                p->setObjectName(QStringLiteral("pagina"));
                return p;
            });
        }
        for (Hoja h : {Hoja::misDatos, Hoja::bienvenida}) {
            f.hojas.insert(h, [](VistaPrincipal &, std::function<void()> cerrar) -> QWidget * {
                auto *w = new QWidget;
                auto *caja = new QVBoxLayout(w);
                caja->addWidget(new QLabel(QStringLiteral("Lo que hay en el ordenador")));
                auto *b = new QPushButton(QStringLiteral("Cerrar"));
                QObject::connect(b, &QPushButton::clicked, w, cerrar);
                caja->addWidget(b);
                return w;
            });
        }
        return f;
    }

    void prepararMundo(Mundo mundo, const QList<IPhoneFalso> &iphones = {})
    {
        ventana.reset();
        modelo.reset();
        banco.reset();
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        QFile logo(QStringLiteral(BREZAL_RECURSOS_FUENTE "/logo.png"));
        QVERIFY(logo.open(QIODevice::ReadOnly));
        banco->escribirFichero(banco->recursos() + QStringLiteral("/logo.png"), logo.readAll());
        Marca::olvidarLogo();
        QStringList herramientas{QStringLiteral("motor")};
        if (mundo == conIPhone) {
            herramientas << QStringLiteral("idevice_id") << QStringLiteral("ideviceinfo")
                         << QStringLiteral("idevicebackup2") << QStringLiteral("pymobiledevice3");
        }
        banco->instalarFalsos(herramientas);
        QList<IPhoneFalso> conectados = iphones;
        if (mundo == conIPhone && conectados.isEmpty()) {
            IPhoneFalso ana;
            ana.udid = kUdid;
            ana.nombre = QStringLiteral("iPhone de Ana");
            conectados << ana;
        }
        banco->conectarIPhones(conectados);
        // Seen before: no welcome sheet unless a test asks for one.
        QStringList conocidos;
        for (const IPhoneFalso &i : std::as_const(conectados))
            conocidos << i.udid;
        QSettings().setValue(QStringLiteral("iPhonesConocidos"), conocidos);
        banco->escenario(QStringLiteral("motor"), escenarioMotor(false));
        modelo = std::make_unique<Modelo>();
        QSignalSpy fin(modelo.get(), &Modelo::busquedaTerminada);
        QVERIFY(::esperar(fin));
        QCOMPARE(Herramientas::todoListo(), mundo == conIPhone);
        // A new iPhone gets its network read as the task; the person has
        // dismissed that result by the time a test begins.
        Tarea &t = modelo->tarea();
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        QCOMPARE(modelo->red().has_value(), mundo == conIPhone);
        t.cerrarAviso();
    }

    // The window as the application opens it; `guion` puts the scripted
    // prompt in place of the window's own.
    void abrirVentana(bool guion = true)
    {
        ventana.reset();
        construidas.clear();
        ventana = std::make_unique<VistaPrincipal>(*modelo, fabricas());
        if (guion)
            preguntarConGuion();
        ventana->resize(VistaPrincipal::anchoMinimo, VistaPrincipal::altoMinimo);
        ventana->show();
        QVERIFY(QTest::qWaitForWindowExposed(ventana.get(), kEsperaMaxima));
    }

    void abrirDesbloqueada()
    {
        respuesta = QStringLiteral("clave");
        abrirVentana();
        QTRY_VERIFY(ventana->cerradura().abierta());
    }

    void activar()
    {
        ventana->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(ventana.get(), kEsperaMaxima));
    }

    bool seVeElBloqueo() const { return ventana->bloqueo().isVisible() && !ventana->barra().isVisible(); }

    // A photo copy running as the task, until it is cancelled.
    void tareaEnMarcha()
    {
        banco->escenario(QStringLiteral("motor"), escenarioMotor(true));
        Tarea &t = modelo->tarea();
        auto alAvisar = [&t](const Motor::Aviso &a) {
            if (a.tipo != QLatin1String("progreso"))
                return;
            t.ponerHechos(a.entero(QStringLiteral("hechos")).value_or(0));
            t.ponerDeTotal(a.entero(QStringLiteral("total")).value_or(0));
            t.ponerDetalle(QStringLiteral("Copiando %1 de %2").arg(t.hechos()).arg(t.deTotal()));
        };
        QVERIFY(t.lanzarMotorPublico({QStringLiteral("copiar"), kUdid}, QStringLiteral("Copiando fotos al ordenador"), false,
                                     alAvisar, t.cierreComun()));
        QTRY_COMPARE_WITH_TIMEOUT(t.deTotal(), qint64(10), 10000);
    }

    void pararTarea()
    {
        Tarea &t = modelo->tarea();
        if (t.enMarcha())
            t.cancelar();
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Tema::aplicar(*qApp);
    }

    void init()
    {
        autenticador = std::make_shared<AutenticadorGuionado>();
        Autenticador::ponerActual(autenticador);
        respuesta.reset();
        esperar = false;
        motivos.clear();
    }

    void cleanup()
    {
        if (modelo)
            pararTarea();
        ventana.reset();
        // A prompt left waiting by a failed case must not outlive it.
        Q_EMIT contestar();
        QTest::qWait(10);
        modelo.reset();
        Diario::reiniciarParaPruebas();
        banco.reset();
        Marca::olvidarLogo();
    }

    void cleanupTestCase()
    {
        Cerradura::ponerPedirContrasena(nullptr);
        Autenticador::ponerActual(nullptr);
    }

    void empiezaCerradaYPregunta_data()
    {
        QTest::addColumn<std::optional<QString>>("escrita");
        QTest::addColumn<int>("juicio");
        QTest::addColumn<bool>("entra");
        QTest::addColumn<bool>("conFallo");
        QTest::newRow("la buena") << std::optional<QString>(QStringLiteral("clave"))
                                  << int(Autenticador::Resultado::Aceptada) << true << false;
        QTest::newRow("una mala") << std::optional<QString>(QStringLiteral("mala"))
                                  << int(Autenticador::Resultado::Rechazada) << false << true;
        QTest::newRow("cancelada") << std::optional<QString>() << int(Autenticador::Resultado::Aceptada) << false
                                   << false;
    }

    // The window opens on the lock screen and asks for the password at once;
    // nothing of the content is built, nor opens, until the right one is given.
    void empiezaCerradaYPregunta()
    {
        QFETCH(std::optional<QString>, escrita);
        QFETCH(int, juicio);
        QFETCH(bool, entra);
        QFETCH(bool, conFallo);
        prepararMundo(conIPhone);
        autenticador->resultado = Autenticador::Resultado(juicio);
        respuesta = escrita;
        esperar = true;
        abrirVentana();

        QVERIFY(seVeElBloqueo());
        QVERIFY(ventana->bloqueo().width() >= 940);
        QVERIFY(ventana->bloqueo().height() >= 700);
        QCOMPARE(ventana->bloqueo().cerradura(), &ventana->cerradura());
        QTRY_COMPARE(motivos, QStringList{QStringLiteral("abrir Brezal")});
        QVERIFY(ventana->cerradura().comprobando());
        QVERIFY(!ventana->cabecera());
        QVERIFY(!ventana->pagina());
        QVERIFY(construidas.isEmpty());
        // What the model asks for meanwhile waits behind the lock.
        Dispositivo nuevo;
        nuevo.id = kUdid;
        nuevo.nombre = QStringLiteral("iPhone de Ana");
        modelo->ponerIPhoneNuevo(nuevo);
        ventana->ponerAviso(QStringLiteral("Copia terminada"));
        QVERIFY(ventana->hojas().abiertas().isEmpty());

        Q_EMIT contestar();
        QTRY_VERIFY(!ventana->cerradura().comprobando());
        QCOMPARE(ventana->cerradura().abierta(), entra);
        QCOMPARE(autenticador->recibidas(), escrita ? QStringList{*escrita} : QStringList{});
        if (entra) {
            QVERIFY(!ventana->bloqueo().isVisible());
            QVERIFY(ventana->barra().isVisible());
            QVERIFY(ventana->cabecera() && ventana->cabecera()->isVisible());
            QVERIFY(ventana->pagina() && ventana->pagina()->isVisible());
            QCOMPARE(construidas.value(Seccion::resumen), 1);
            QCOMPARE(ventana->hojas().abiertas().size(), 2);
            QVERIFY(qobject_cast<QMessageBox *>(ventana->hojas().abiertas().at(1)));
            return;
        }
        QVERIFY(seVeElBloqueo());
        QCOMPARE(ventana->cerradura().motivoFallo().has_value(), conFallo);
        QVERIFY(!ventana->pagina());
        QVERIFY(ventana->hojas().abiertas().isEmpty());
        // The screen does not ask again by itself: its button does.
        QTest::qWait(50);
        QCOMPARE(motivos.size(), 1);
        auto *boton = ventana->bloqueo().findChild<QPushButton *>(QStringLiteral("desbloquear"));
        QVERIFY(boton && boton->isVisible());
        respuesta = QStringLiteral("clave");
        autenticador->resultado = Autenticador::Resultado::Aceptada;
        esperar = false;
        QTest::mouseClick(boton, Qt::LeftButton);
        QTRY_VERIFY(ventana->cerradura().abierta());
        QCOMPARE(motivos.size(), 2);
        QVERIFY(ventana->pagina());
    }

    // The prompt the window installs for its lock is its own dialog, over
    // the window; what is typed there reaches the authenticator.
    void preguntaConSuDialogo()
    {
        prepararMundo(conIPhone);
        abrirVentana(false);
        QTRY_VERIFY(preguntaVisible());
        DialogoContrasena *d = preguntaVisible();
        QCOMPARE(d->parentWidget(), ventana.get());
        QCOMPARE(d->windowModality(), Qt::WindowModal);
        QCOMPARE(d->motivo(), QStringLiteral("abrir Brezal"));
        auto *campo = d->findChild<QLineEdit *>(QStringLiteral("contrasena"));
        QTest::keyClicks(campo, QStringLiteral("clave"));
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("aceptar")), Qt::LeftButton);
        QTRY_VERIFY(ventana->cerradura().abierta());
        QCOMPARE(autenticador->recibidas(), QStringList{QStringLiteral("clave")});
        QVERIFY(ventana->barra().isVisible());
    }

    // The activity log is the shared one, read when the window is made: a run
    // left going by an earlier launch is shown as cancelled.
    void diarioCargadoConLaVentana()
    {
        // Nothing else reads the log in this world before the window.
        prepararMundo(faltan);
        Actividad vieja;
        vieja.id = QUuid::createUuid();
        vieja.titulo = QStringLiteral("Copia de seguridad completa");
        vieja.detalle = QStringLiteral("Copiando 40 %");
        vieja.empezo = banco->hora().addDays(-1);
        banco->escribirFichero(banco->home() + QStringLiteral("/Brezal/actividad.json"),
                               QJsonDocument(QJsonArray{vieja.aJson()}).toJson());
        Diario::reiniciarParaPruebas();
        abrirDesbloqueada();
        QCOMPARE(&ventana->diario(), &Diario::compartido());
        QCOMPARE(ventana->diario().lista().size(), 1);
        QCOMPARE(ventana->diario().lista().first().estado, Actividad::Estado::cancelada);
        QCOMPARE(ventana->cabecera()->avisos()->simbolo(), QStringLiteral("bell"));
    }

    void vuelveACerrarse_data()
    {
        QTest::addColumn<bool>("porInactividad");
        QTest::newRow("301 s sin uso") << true;
        QTest::newRow("cerrar ahora") << false;
    }

    // Closing the lock takes every sheet and the alert off the screen, and
    // the pages with them; it asks again at once; after unlocking the
    // section, the pending notice and the open sheet are back, the page built
    // afresh.
    void vuelveACerrarse()
    {
        QFETCH(bool, porInactividad);
        prepararMundo(conIPhone);
        abrirDesbloqueada();
        ventana->ponerSeccion(Seccion::fotos);
        modelo->ponerVerMisDatos(true);
        ventana->ponerAviso(QStringLiteral("Pendiente"));
        QCOMPARE(ventana->hojas().abiertas().size(), 2);
        QPointer<QDialog> hoja = ventana->hojas().abiertas().at(0);
        QPointer<QDialog> alerta = ventana->hojas().abiertas().at(1);
        QPointer<QWidget> pagina = ventana->pagina();
        QPointer<Cabecera> cabecera = ventana->cabecera();
        QCOMPARE(construidas.value(Seccion::fotos), 1);

        esperar = true;
        if (porInactividad) {
            banco->avanzar(300);
            ventana->cerradura().vigilar();
            QVERIFY(ventana->cerradura().abierta());
            banco->avanzar(1);
            ventana->cerradura().vigilar();
        } else {
            ventana->cerradura().cerrarAhora();
        }
        QVERIFY(!ventana->cerradura().abierta());
        QVERIFY(seVeElBloqueo());
        QVERIFY(ventana->hojas().abiertas().isEmpty());
        QVERIFY(!hoja || !hoja->isVisible());
        QVERIFY(!alerta || !alerta->isVisible());
        QVERIFY(!ventana->pagina());
        QVERIFY(!ventana->cabecera());
        QTRY_VERIFY(!hoja && !alerta && !pagina && !cabecera);
        // Asked again without a click.
        QTRY_COMPARE(motivos.size(), 2);
        QVERIFY(ventana->cerradura().comprobando());
        // The window's own fields stay as they were.
        QCOMPARE(ventana->seccion(), Seccion(Seccion::fotos));
        QCOMPARE(ventana->aviso(), std::optional<QString>(QStringLiteral("Pendiente")));
        QVERIFY(modelo->verMisDatos());

        Q_EMIT contestar();
        QTRY_VERIFY(ventana->cerradura().abierta());
        QVERIFY(ventana->barra().isVisible());
        QCOMPARE(ventana->seccion(), Seccion(Seccion::fotos));
        QCOMPARE(ventana->barra().vista().currentIndex(), ventana->barra().lista().indiceDe(Seccion::fotos));
        QCOMPARE(construidas.value(Seccion::fotos), 2);
        QCOMPARE(static_cast<QLabel *>(ventana->pagina())->text(), QStringLiteral("Página de Fotos"));
        QCOMPARE(ventana->cabecera()->findChild<QLabel *>(QStringLiteral("seccion"))->text(), QStringLiteral("Fotos"));
        QCOMPARE(ventana->hojas().abiertas().size(), 2);
        auto *otraAlerta = qobject_cast<QMessageBox *>(ventana->hojas().abiertas().at(1));
        QVERIFY(otraAlerta && otraAlerta->isVisible());
        QCOMPARE(otraAlerta->text(), QStringLiteral("Pendiente"));
    }

    // Whatever else floats over the window goes too: a confirmation's
    // password prompt (the confirmation is refused), a page's own dialog and
    // a menu. Then the lock asks in a prompt of its own.
    void cierreQuitaLoQueFlota()
    {
        prepararMundo(conIPhone);
        abrirVentana(false);
        QTRY_VERIFY(preguntaVisible());
        QTest::keyClicks(preguntaVisible()->findChild<QLineEdit *>(QStringLiteral("contrasena")), QStringLiteral("clave"));
        QTest::keyClick(preguntaVisible()->findChild<QLineEdit *>(QStringLiteral("contrasena")), Qt::Key_Return);
        QTRY_VERIFY(ventana->cerradura().abierta());
        QTRY_VERIFY(!preguntaVisible());

        std::optional<bool> confirmado;
        confirmarEn(&confirmado, QStringLiteral("borrar del iPhone las fotos ya copiadas"));
        QTRY_VERIFY(preguntaVisible());
        QPointer<DialogoContrasena> confirmacion = preguntaVisible();
        QCOMPARE(confirmacion->motivo(), QStringLiteral("borrar del iPhone las fotos ya copiadas"));
        QTest::keyClicks(confirmacion->findChild<QLineEdit *>(QStringLiteral("contrasena")), QStringLiteral("cla"));

        QPointer<QMessageBox> propia = Alerta::abrir(ventana->pagina(), QStringLiteral("¿Borrar 12 fotos?"));
        QVERIFY(propia->isVisible());
        QPointer<QMenu> menu = new QMenu(ventana->pagina());
        menu->addAction(QStringLiteral("Copiar"));
        menu->popup(ventana->mapToGlobal(QPoint(400, 300)));
        QTRY_VERIFY(menu->isVisible());

        ventana->cerradura().cerrarAhora();
        QVERIFY(!menu || !menu->isVisible());
        QVERIFY(!propia || !propia->isVisible());
        QVERIFY(!confirmacion || !confirmacion->isVisible());
        QTRY_COMPARE(confirmado, std::optional<bool>(false));
        QCOMPARE(autenticador->recibidas(), QStringList{QStringLiteral("clave")});

        QTRY_VERIFY(preguntaVisible() && preguntaVisible() != confirmacion.data());
        QCOMPARE(preguntaVisible()->motivo(), QStringLiteral("abrir Brezal"));
        QVERIFY(preguntaVisible()->findChild<QLineEdit *>(QStringLiteral("contrasena"))->text().isEmpty());
        preguntaVisible()->reject();
        QTRY_VERIFY(!ventana->cerradura().comprobando());
        delete menu.data();
    }

    // The popover of the bell goes with the lock and, as the window's own
    // flag, is open again after unlocking; a click elsewhere closes it for good.
    void avisosSeCierranYVuelven()
    {
        prepararMundo(conIPhone);
        abrirDesbloqueada();
        activar();
        BotonAvisos *campana = ventana->cabecera()->avisos();
        QTest::mouseClick(campana, Qt::LeftButton);
        QVERIFY(ventana->avisosAbiertos());
        QPointer<PanelAvisos> globo = campana->panel();
        QVERIFY(globo && globo->isVisible());

        ventana->cerradura().cerrarAhora();
        QTRY_VERIFY(!globo);
        QVERIFY(ventana->avisosAbiertos());
        QTRY_VERIFY(ventana->cerradura().abierta());
        QTRY_VERIFY(ventana->cabecera()->avisos()->panel());
        globo = ventana->cabecera()->avisos()->panel();
        QVERIFY(globo->isVisible());
        QVERIFY(ventana->cabecera()->avisos()->abierto());

        ventana->ponerAvisosAbiertos(false);
        QTRY_VERIFY(!globo);
        QVERIFY(!ventana->cabecera()->avisos()->abierto());
        ventana->cerradura().cerrarAhora();
        QTRY_VERIFY(ventana->cerradura().abierta());
        QTest::qWait(20);
        QVERIFY(!ventana->cabecera()->avisos()->panel());
    }

    void usoAplazaElCierre_data()
    {
        QTest::addColumn<QString>("uso");
        QTest::addColumn<bool>("sigueAbierta");
        QTest::newRow("una tecla") << QStringLiteral("tecla") << true;
        QTest::newRow("un clic") << QStringLiteral("clic") << true;
        QTest::newRow("nada") << QString() << false;
    }

    // A press of a key counts as use as much as a click does.
    void usoAplazaElCierre()
    {
        QFETCH(QString, uso);
        QFETCH(bool, sigueAbierta);
        prepararMundo(conIPhone);
        abrirDesbloqueada();
        activar();
        banco->avanzar(200);
        if (uso == QLatin1String("tecla"))
            QTest::keyClick(&ventana->barra().vista(), Qt::Key_Down);
        else if (uso == QLatin1String("clic"))
            QTest::mouseClick(ventana->pagina(), Qt::LeftButton);
        banco->avanzar(200);
        // Closed, it asks again; that answer waits, so the closing is seen.
        esperar = true;
        ventana->cerradura().vigilar();
        QCOMPARE(ventana->cerradura().abierta(), sigueAbierta);
        QCOMPARE(seVeElBloqueo(), !sigueAbierta);
    }

    // The section shortcuts work only behind an open lock.
    void atajosSoloConLaCerraduraAbierta()
    {
        prepararMundo(conIPhone);
        esperar = true;
        respuesta = QStringLiteral("clave");
        abrirVentana();
        activar();
        QTRY_COMPARE(motivos.size(), 1);
        QTest::keyClick(ventana.get(), Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(ventana->seccion(), Seccion(Seccion::resumen));
        Q_EMIT contestar();
        QTRY_VERIFY(ventana->cerradura().abierta());
        activar();
        QTest::keyClick(ventana.get(), Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(ventana->seccion(), Seccion(Seccion::buscarFotos));
    }

    // The header at the top of the page's scrolling area with the iPhone's
    // gauges; the task panel at the foot of the right column, under a divider.
    void cabeceraYPanelEnSuSitio()
    {
        prepararMundo(conIPhone);
        modelo->ponerBateriaSalud(91);
        modelo->ponerBateriaCiclos(214);
        abrirDesbloqueada();
        Cabecera *cabecera = ventana->cabecera();
        QCOMPARE(cabecera->forma(), Cabecera::Forma::completa);
        QVERIFY(cabecera->findChild<TarjetaDispositivo *>()->isVisible());
        QVERIFY(!ventana->panelTarea());

        tareaEnMarcha();
        PanelTarea *panel = ventana->panelTarea();
        QVERIFY(panel && panel->isVisible());
        QVERIFY(panel->relojEnMarcha());
        QCOMPARE(cabecera->avisos()->simbolo(), QStringLiteral("bell.badge"));
        QCoreApplication::processEvents();
        const QPoint arriba = cabecera->mapTo(ventana.get(), QPoint());
        const QPoint pie = panel->mapTo(ventana.get(), QPoint());
        const int bordeDetalle = ventana->barra().width() + 1;
        QCOMPARE(arriba, QPoint(bordeDetalle + 28, 28));
        QCOMPARE(pie.x(), bordeDetalle + 28);
        // Below the scrolling area that holds the header and the page.
        QScrollArea *area = nullptr;
        for (QWidget *w = cabecera; w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea *>(w);
        QVERIFY(area);
        QVERIFY(pie.y() > area->mapTo(ventana.get(), QPoint(0, area->height() - 1)).y());
        // The panel reaches down to the window's bottom, 16 above it.
        QCOMPARE(pie.y() + panel->height() + 16, ventana->height());
        QVERIFY(ventana->findChild<QLabel *>(QStringLiteral("pagina"))->isVisible());
    }

    // Under the missing-tools page too the panel follows a running task; the
    // header, which goes with a page only, is not there.
    void panelBajoLaPaginaDeHerramientas()
    {
        prepararMundo(faltan);
        abrirDesbloqueada();
        QVERIFY(ventana->findChild<VistaFaltanHerramientas *>()->isVisible());
        QVERIFY(!ventana->cabecera()->isVisibleTo(ventana.get()));
        QVERIFY(!ventana->panelTarea());
        tareaEnMarcha();
        PanelTarea *panel = ventana->panelTarea();
        QVERIFY(panel && panel->isVisible());
        auto *faltanVista = ventana->findChild<VistaFaltanHerramientas *>();
        QVERIFY(faltanVista->isVisible());
        QVERIFY(panel->mapTo(ventana.get(), QPoint()).y()
                > faltanVista->mapTo(ventana.get(), QPoint()).y() + faltanVista->height());
        pararTarea();
        QTRY_VERIFY(ventana->panelTarea());
        QVERIFY(ventana->panelTarea()->isVisible());
    }

    // The end of a run is not a new panel: the log box the person opened
    // stays open, on the same panel, until the person closes it.
    void registroAbiertoSobreviveAlFinal()
    {
        prepararMundo(conIPhone);
        abrirDesbloqueada();
        tareaEnMarcha();
        Tarea &t = modelo->tarea();
        QTRY_VERIFY(!t.registro().isEmpty());
        QPointer<PanelTarea> panel = ventana->panelTarea();
        QVERIFY(panel);
        QCoreApplication::processEvents();
        auto *detalles = panel->findChild<QPushButton *>(QStringLiteral("detalles"));
        QVERIFY(detalles && detalles->isVisible());
        QTest::mouseClick(detalles, Qt::LeftButton);
        QVERIFY(panel->verRegistro());

        t.cancelar();
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 10000);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QCoreApplication::processEvents();
        QVERIFY(panel);
        QCOMPARE(ventana->panelTarea(), panel.data());
        QVERIFY(panel->verRegistro());
        QVERIFY(panel->findChild<QWidget *>(QStringLiteral("caja"))->isVisible());
        QCOMPARE(detalles->text(), QStringLiteral("Ocultar detalles"));
    }

    // The window in its three looks, for a person to look at.
    void retratos()
    {
        IPhoneFalso ana;
        ana.udid = kUdid;
        ana.nombre = QStringLiteral("iPhone de Ana");
        ana.bateria = QStringLiteral("76");
        ana.cargando = QStringLiteral("true");
        prepararMundo(conIPhone, {ana});
        modelo->ponerBateriaSalud(91);
        modelo->ponerBateriaCiclos(214);
        const QString manifiesto = modelo->carpetaCopias() + QLatin1Char('/') + kUdid + QStringLiteral("/Manifest.db");
        banco->escribirFichero(manifiesto);
        banco->ponerFechaModificacion(manifiesto, banco->hora().addDays(-2));
        QVERIFY(EsperaDelModelo::copiasLeidas(*modelo));
        Diario &diario = Diario::compartido();
        const QUuid copia = diario.empezar(QStringLiteral("Copia de seguridad completa"));
        diario.terminar(copia, true, QStringLiteral("Copia completa guardada"), banco->home() + QStringLiteral("/Brezal"));
        const QUuid espias = diario.empezar(QStringLiteral("Buscando programas espía"));
        diario.terminar(espias, false, QStringLiteral("mvt no pudo leer la copia"), std::nullopt);

        // Locked, after a cancelled prompt: the button is there to try again.
        respuesta.reset();
        abrirVentana();
        QTRY_COMPARE(motivos.size(), 1);
        QTRY_VERIFY(!ventana->cerradura().comprobando());
        guardar(ventana->grab().toImage(), QStringLiteral("ventana-cerrada.png"));

        respuesta = QStringLiteral("clave");
        ventana->cerradura().abrir();
        QTRY_VERIFY(ventana->cerradura().abierta());
        tareaEnMarcha();
        QCoreApplication::processEvents();
        guardar(ventana->grab().toImage(), QStringLiteral("ventana-abierta-con-tarea.png"));

        activar();
        QTest::mouseClick(ventana->cabecera()->avisos(), Qt::LeftButton);
        PanelAvisos *globo = ventana->cabecera()->avisos()->panel();
        QVERIFY(globo && globo->isVisible());
        QCoreApplication::processEvents();
        // The popover is a window of its own: drawn over the window's picture
        // where it stands.
        QImage imagen = ventana->grab().toImage();
        {
            QPainter p(&imagen);
            p.drawPixmap(ventana->mapFromGlobal(globo->mapToGlobal(QPoint())), globo->grab());
        }
        guardar(imagen, QStringLiteral("ventana-avisos.png"));
    }
};

QTEST_MAIN(PruebaMontaje)
#include "tst_montaje.moc"
