/*
 * Drives the security, family and sale views as real widgets against a model whose outside
 * programs, clock, keychain and desktop are replaced by fakes. A test scripts the engine with
 * motor, builds the model with arrancar, shows a view with mostrar or on the stack, and then
 * compares visible texts, the view's state and the arguments the fakes received. Scripts must be
 * in place before the step that triggers them, since some pages start a reading as soon as they
 * are shown. The readings share the model's single task, so many checks wait for it to become
 * idle. Some tests also save pictures through Capturas.
 */
#include "Capturas.h"
#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "CopiaDePrueba.h"
#include "EscritorioFalso.h"
#include "EsperaDelModelo.h"
#include "Esperas.h"

#include "core/Llavero.h"
#include "core/Modelo.h"
#include "security/Venta.h"
#include "security/vistas/AnilloNota.h"
#include "security/vistas/PanelSeguridad.h"
#include "security/vistas/VistaFamilia.h"
#include "security/vistas/VistaVender.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/Tema.h"
#include "ventana/paginas/PanelControl.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// The connected iPhone, the backup folder and the expected engine arguments are all built from
// this one identifier.
const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kMotor = QStringLiteral("motor");

// One scripted reply: it answers the engine call whose arguments begin with `orden`, plays
// `pasos`, and exits with `estado`, 0 unless a test wants a failure.
QJsonObject caso(const QString &orden, const QJsonArray &pasos, int estado = 0)
{
    return {{"prefijo", QJsonArray{orden}}, {"pasos", pasos}, {"estado", estado}};
}

QJsonObject json(const QJsonObject &o)
{
    return {{"json", o}};
}

// Every text the widget shows, in layout order.
QStringList textosDe(const QWidget *w)
{
    // Labels are collected first and buttons after them in square brackets, so a button "[Cifrar
    // ahora]" cannot be confused with a label that has the same words.
    QStringList r;
    // isVisibleTo asks whether the label would show if its window did. That makes the helper
    // usable on sheets that a test builds but never shows, while parts hidden on purpose are still
    // left out.
    for (const QLabel *l : w->findChildren<QLabel *>())
        if (!l->text().isEmpty() && l->isVisibleTo(w->window()))
            r << l->text();
    for (const QPushButton *b : w->findChildren<QPushButton *>())
        if (b->isVisibleTo(w->window()))
            r << QStringLiteral("[") + b->text() + QStringLiteral("]");
    return r;
}

// Gives null when no visible button carries the text. Views change captions and rebuild their
// contents, so tests look the button up again instead of keeping the pointer.
QPushButton *botonCon(const QWidget *w, const QString &texto)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == texto && b->isVisibleTo(w->window()))
            return b;
    return nullptr;
}

// Searches by title and ignores visibility, so it also works on a page that was never shown. It
// gives null when there is no such tile.
BotonGrande *baldosa(const QWidget *w, const QString &titulo)
{
    for (BotonGrande *b : w->findChildren<BotonGrande *>())
        if (b->titulo() == titulo)
            return b;
    return nullptr;
}

// Built to reach many branches at once: one of four points passes, giving "1 de 4"; 72 lies
// between the limits 60 and 85, giving "Se puede mejorar"; one text contains markup that must not
// be rendered; and one profile can be removed while the other cannot.
const QJsonObject kChequeo{
    {"tipo", "chequeo_seguridad"},
    {"nota", 72},
    {"avisos", QJsonArray{"Hay un perfil de supervisión instalado"}},
    {"rastreadoras", QJsonArray{"a", "b"}},
    {"puntos", QJsonArray{QJsonObject{{"clave", "codigo"}, {"titulo", "Código de bloqueo"}, {"bien", true},
                                      {"texto", "Tienes un código de 6 cifras"}},
                          QJsonObject{{"clave", "copia"}, {"titulo", "Copia cifrada"}, {"bien", false},
                                      {"texto", "Tus copias no están cifradas: guardan tus claves a la vista"}},
                          QJsonObject{{"clave", "buscar"}, {"titulo", "«Buscar mi iPhone»"}, {"bien", false},
                                      {"texto", "Sin él no lo podrás localizar ni bloquear"}},
                          QJsonObject{{"clave", "ios"}, {"titulo", "iOS al día"}, {"bien", false},
                                      {"texto", "<b>Hay</b> una versión nueva"}}}},
    {"perfiles", QJsonArray{QJsonObject{{"nombre", "Certificado FNMT"}, {"organizacion", "FNMT"}, {"se_puede_quitar", true}},
                            QJsonObject{{"nombre", "Gestión del colegio"}, {"se_puede_quitar", false}}}}};

} // namespace

class PruebaVistasSeguridad : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    std::shared_ptr<AlmacenEnMemoria> almacen;
    std::shared_ptr<EscritorioFalso> escritorio;
    std::unique_ptr<Modelo> m;
    // Owns the view handed to mostrar through Qt's parent relation. The views hold a reference to
    // the model, so this frame has to be destroyed before `m`.
    std::unique_ptr<QWidget> marco;
    // Collects the notices that views send through the callback given to their constructor, in the
    // order they arrive.
    QStringList avisos;

    // The engine: the network facts every search asks for, then `antes`.
    void motor(const QJsonArray &antes)
    {
        // The given cases keep their order and the network case is added after them, so a test
        // writes down just the orders it cares about. With an empty list the search still gets its
        // network answer.
        QJsonArray casos = antes;
        casos.append(caso("red", {json({{"tipo", "red"}, {"operador", "Movistar"}})}));
        banco->escenario(kMotor, casos);
    }

    // Call it after scripting the engine and before anything that uses `m`, as it is what creates
    // the model. It leaves one iPhone selected and an empty call record.
    void arrancar()
    {
        IPhoneFalso i;
        i.udid = kA;
        i.nombre = QStringLiteral("iPhone de Ana");
        // Connected before the model exists, so that the search awaited below can find it.
        banco->conectarIPhones({i});
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        QVERIFY(m->seleccionado());
        m->ponerIPhoneNuevo(std::nullopt);
        // The search has called the fakes too. Forgetting those calls lets a test count just the
        // ones its own actions cause.
        banco->olvidarLlamadas();
    }

    template<typename Vista>
    Vista *mostrar(Vista *vista, int alto = 700)
    {
        // Replacing the frame also deletes the view shown before, so a pointer from an earlier
        // call must not be used afterwards.
        marco = std::make_unique<QWidget>();
        marco->setAutoFillBackground(true);
        auto *pila = new QVBoxLayout(marco.get());
        pila->setContentsMargins(28, 28, 28, 28);
        pila->addWidget(vista);
        // Takes up the spare height, which keeps the view at its natural size at the top instead
        // of stretching it.
        pila->addStretch();
        marco->resize(880, alto);
        marco->show();
        // Lets the show event through before returning. Pages that read by themselves have begun
        // by then, and panelDesenlaces checks this straight away.
        QApplication::processEvents();
        return vista;
    }

    void guardar(const QString &nombre)
    {
        QApplication::processEvents();
        // Grows the frame to the height its content asks for, so the picture is not cut at the
        // bottom, but never shrinks it. The events are processed before, to have an up-to-date
        // size hint, and after, to lay out the new size.
        marco->resize(marco->width(), std::max(marco->height(), marco->sizeHint().height()));
        QApplication::processEvents();
        const QString ruta = Capturas::ruta(nombre);
        QVERIFY2(marco->grab().save(ruta), qPrintable(ruta));
    }

    // Mirrors the folder layout the engine is given: one folder per UDID inside the model's backup
    // folder. It needs `m` to exist.
    QString copiaDe(const QString &udid) const { return m->carpetaCopias() + QLatin1Char('/') + udid; }

    // A backup of `udid` of the given age, with only the named files.
    void copia(const QString &udid, int dias, const QStringList &ficheros = {QStringLiteral("Manifest.db"), QStringLiteral("Info.plist")})
    {
        for (const QString &f : ficheros) {
            // The status as the iPhone leaves it during an attempt: not finished.
            banco->escribirFichero(copiaDe(udid) + QLatin1Char('/') + f,
                                   f == QLatin1String("Status.plist")
                                       ? CopiaDePrueba::estado(QStringLiteral("uploading"), banco->hora())
                                       : QByteArray("x"));
            // The extra minute makes the backup slightly older than the whole number of days. With
            // the clock at 12:00, 0 days gives 11:59 today and 1 day gives 11:59 yesterday, so the
            // calendar day is still the expected one.
            banco->ponerFechaModificacion(copiaDe(udid) + QLatin1Char('/') + f, banco->hora().addDays(-dias).addSecs(-60));
        }
        // Waits for the model to read the folder again; a view built earlier would still see the
        // former list of backups.
        if (m)
            QVERIFY(EsperaDelModelo::copiasLeidas(*m));
    }

    qsizetype llamadasA(const QString &orden) const { return banco->llamadasA(kMotor, orden).size(); }

private Q_SLOTS:
    // Once for all tests, because the theme is applied to the application object and not to a
    // single view.
    void initTestCase() { Tema::aplicar(*qApp); }

    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        almacen = std::make_shared<AlmacenEnMemoria>();
        // Keeps secrets in memory, so that a test run neither reads nor changes the keychain of
        // the person running it.
        Llavero::ponerAlmacen(almacen);
        // Requests to open something are noted in its `pedidos` list, which enlacesFamilia
        // compares.
        escritorio = EscritorioFalso::instalar();
        avisos.clear();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), kMotor});
        // A fixed clock makes backup ages repeatable. Noon leaves room on both sides, so the
        // minute subtracted in `copia` does not slip over midnight into another day.
        banco->ponerHora(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
        // Gives tests that script nothing the network answer their search needs. A test with its
        // own cases calls motor again before arrancar.
        motor({});
    }

    void cleanup()
    {
        // The order matters: the frame and its views go before the model they refer to, and the
        // model goes before the fakes it works with. Passing null takes the fake desktop and key
        // store out of their shared places.
        marco.reset();
        m.reset();
        Escritorio::poner(nullptr);
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // --- Security page -----------------------------------------------------------

    void colorYVeredicto_data()
    {
        // The rows sit on both sides of each limit: 85 is the first green mark and 84 the last
        // amber one, 60 is still amber and 59 is red. Colour and verdict have to change at the
        // same marks.
        QTest::addColumn<qint64>("nota");
        QTest::addColumn<quint32>("color");
        QTest::addColumn<QString>("veredicto");
        QTest::addColumn<double>("fraccion");
        QTest::newRow("85") << qint64(85) << 0x1BAF7Au << "Bien protegido" << 0.85;
        QTest::newRow("84") << qint64(84) << 0xEDA100u << "Se puede mejorar" << 0.84;
        QTest::newRow("60") << qint64(60) << 0xEDA100u << "Se puede mejorar" << 0.60;
        QTest::newRow("59") << qint64(59) << 0xE34948u << "Necesita atención" << 0.59;
        // Out-of-range marks keep the colour of the nearest band, but the ring cannot draw them:
        // 130 is limited to 1.0 and, in the next row, -4 to 0.0.
        QTest::newRow("más de 100 llena el anillo") << qint64(130) << 0x1BAF7Au << "Bien protegido" << 1.0;
        QTest::newRow("negativa lo deja vacío") << qint64(-4) << 0xE34948u << "Necesita atención" << 0.0;
    }

    void colorYVeredicto()
    {
        QFETCH(qint64, nota);
        QFETCH(quint32, color);
        QFETCH(QString, veredicto);
        QFETCH(double, fraccion);
        // rgb() carries the alpha value in its top byte; the mask removes it so that the plain
        // RRGGBB constants of the rows can be compared.
        QCOMPARE(AnilloNota::color(nota).rgb() & 0xFFFFFFu, color);
        QCOMPARE(PanelSeguridad::veredicto(nota), veredicto);
        QCOMPARE(AnilloNota(nota).fraccion(), fraccion);
        // With no mark at all the colour is the same red as for a low one.
        QCOMPARE(AnilloNota::color(std::nullopt).rgb() & 0xFFFFFFu, 0xE34948u);
    }

    // The check the page starts by itself, by how its run ends.
    void panelDesenlaces_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("conResultado");
        QTest::addColumn<QString>("fallo");
        QTest::addColumn<QString>("texto");

        const QString sinRespuesta = QStringLiteral("El iPhone no dio la respuesta.");
        // The text counts passed points against all points, so it comes from the list in kChequeo
        // and not from the mark of 72.
        QTest::newRow("resultado") << QJsonArray{json(kChequeo)} << 0 << true << QString() << "1 de 4 comprobaciones pasadas";
        // The notice's own reason wins over the general sentence, and the page puts "No se pudo
        // revisar: " before it.
        QTest::newRow("aviso de error") << QJsonArray{json({{"tipo", "error"}, {"motivo", "Desbloquea el iPhone"}})} << 1 << false
                                        << "Desbloquea el iPhone" << "No se pudo revisar: Desbloquea el iPhone";
        QTest::newRow("sale 0 sin resultado") << QJsonArray{json({{"tipo", "progreso"}})} << 0 << false << sinRespuesta
                                              << "No se pudo revisar: " + sinRespuesta;
        QTest::newRow("sale 1") << QJsonArray{} << 1 << false << sinRespuesta << "No se pudo revisar: " + sinRespuesta;
    }

    void panelDesenlaces()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(bool, conResultado);
        QFETCH(QString, fallo);
        QFETCH(QString, texto);

        motor({caso("chequeo-seguridad", pasos, estado)});
        arrancar();
        auto *p = mostrar(new PanelSeguridad(*m, [this](const QString &t) { avisos << t; }));
        QVERIFY(p->yaMire());
        // The page is already loading although the test pressed nothing: showing it with an iPhone
        // selected and the task idle was enough.
        QVERIFY(p->cargando());
        QVERIFY(textosDe(p).contains(QStringLiteral("Revisando tu iPhone…")));
        QTRY_VERIFY_WITH_TIMEOUT(!p->cargando(), 15000);
        // One showing causes one check; the page must not ask again when it redraws itself with
        // the answer or the failure.
        QCOMPARE(llamadasA(QStringLiteral("chequeo-seguridad")), qsizetype(1));
        const auto argv = textos(banco->llamadasA(kMotor, QStringLiteral("chequeo-seguridad")).first().value("argv").toArray());
        QCOMPARE(argv, (QStringList{"chequeo-seguridad", kA, copiaDe(kA)}));
        // A result and a failure exclude each other: value_or turns "no failure" into the empty
        // string that the successful row expects.
        QCOMPARE(p->chequeo().has_value(), conResultado);
        QCOMPARE(p->fallo().value_or(QString()), fallo);
        // The page stops loading when it hears the ending, which is not necessarily when the task
        // is idle, so the task is awaited separately before its outcome is read.
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 15000);
        QCOMPARE(m->tarea().terminadaBien(), std::optional<bool>(conResultado));
        QTRY_VERIFY(textosDe(p).contains(texto));
        if (!conResultado) {
            // Back to the button: the page does not stay waiting.
            QVERIFY(botonCon(p, QStringLiteral("Revisar la seguridad")));
            QVERIFY(!textosDe(p).contains(QStringLiteral("Revisando tu iPhone…")));
        }
    }

    void panelConResultado()
    {
        motor({caso("chequeo-seguridad", {json(kChequeo)})});
        arrancar();
        auto *p = mostrar(new PanelSeguridad(*m, [this](const QString &t) { avisos << t; }));
        QTRY_VERIFY_WITH_TIMEOUT(p->chequeo().has_value(), 15000);
        QTRY_VERIFY(!p->cargando());
        // The new block is shown by the layout on the next turn of the event loop.
        QTRY_VERIFY(textosDe(p).contains(QStringLiteral("Se puede mejorar")));
        // contains() on a list matches complete entries. That is why "FNMT" alone can be absent
        // below although the profile name "Certificado FNMT" is on the page.
        const QStringList t = textosDe(p);
        for (const char *esperado : {"Se puede mejorar", "Hay un perfil de supervisión instalado", "Las comprobaciones",
                                        "Perfiles instalados en el iPhone", "Lo puedes quitar desde Ajustes",
                                        "NO se deja quitar desde el iPhone", "<b>Hay</b> una versión nueva", "[Cifrar ahora]",
                                        "[Cómo activarlo]", "[Volver a revisar]"})
            QVERIFY2(t.contains(QString::fromUtf8(esperado)), esperado);
        // The organisation and the tracking apps are not shown; a passed point has no fix.
        QVERIFY(!t.contains(QStringLiteral("FNMT")));
        QVERIFY(!t.contains(QStringLiteral("[Cómo poner código]")));
        // Engine texts stay plain text.
        for (QLabel *l : p->findChildren<QLabel *>())
            if (l->text().contains(QStringLiteral("<b>Hay</b>")))
                QCOMPARE(l->textFormat(), Qt::PlainText);

        // Switching this on is up to the user in the iPhone, so the button only sends the
        // explanatory text and starts no task.
        botonCon(p, QStringLiteral("Cómo activarlo"))->click();
        QCOMPARE(avisos, QStringList{PanelSeguridad::textoBuscar()});
        guardar(QStringLiteral("seguridad.png"));

        // Pressed again: a new check, the old result stays meanwhile.
        banco->escenario(kMotor, QJsonArray{caso("chequeo-seguridad", {json({{"tipo", "chequeo_seguridad"}, {"nota", 90}})})});
        QVERIFY(p->revisar());
        // The previous 72 has to remain readable while the new check runs; clearing it at the
        // start would blank the page on every repeat.
        QVERIFY(p->chequeo() && p->chequeo()->nota == 72);
        QTRY_VERIFY_WITH_TIMEOUT(p->chequeo()->nota == 90, 15000);
        // The second answer brings no points and no profiles. The checks block stays and reads "0
        // de 0", while the profiles block disappears, so nothing from the first result may linger.
        QTRY_VERIFY(textosDe(p).contains(QStringLiteral("0 de 0 comprobaciones pasadas")));
        QVERIFY(textosDe(p).contains(QStringLiteral("Las comprobaciones")));
        QVERIFY(!textosDe(p).contains(QStringLiteral("Perfiles instalados en el iPhone")));
    }

    // The profile-removal confirmation shows while a name is held, word for
    // word; "Quitar del iPhone" removes it and checks again when it is gone,
    // "Dejarlo" or Escape only let go of the name. No lock is asked.
    void quitarPerfil_data()
    {
        QTest::addColumn<QString>("boton");   // empty: Escape
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QStringList>("avisosEsperados");
        QTest::addColumn<int>("chequeos");
        // Two checks are expected: the one the page starts when shown and the one that refreshes
        // the list after the profile is gone.
        QTest::newRow("quitado") << QStringLiteral("Quitar del iPhone") << QJsonArray{json({{"tipo", "fin"}})} << 0
                                 << QStringList{QStringLiteral("Perfil «Certificado FNMT» quitado del iPhone.")} << 2;
        // When the removal fails, the engine's reason goes to the user as it is and no second
        // check runs, as nothing on the iPhone has changed.
        QTest::newRow("no se pudo")
            << QStringLiteral("Quitar del iPhone") << QJsonArray{json({{"tipo", "error"}, {"motivo", "el perfil es obligatorio"}})}
            << 1 << QStringList{QStringLiteral("el perfil es obligatorio")} << 1;
        QTest::newRow("dejarlo") << QStringLiteral("Dejarlo") << QJsonArray{} << 0 << QStringList{} << 1;
        QTest::newRow("escape") << QString() << QJsonArray{} << 0 << QStringList{} << 1;
    }

    void quitarPerfil()
    {
        QFETCH(QString, boton);
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(QStringList, avisosEsperados);
        QFETCH(int, chequeos);
        motor({caso("chequeo-seguridad", {json(kChequeo)}), caso("quitar-perfil", pasos, estado)});
        arrancar();
        auto *p = mostrar(new PanelSeguridad(*m, [this](const QString &t) { avisos << t; }));
        // A result alone is not enough: the task refuses new work while it is busy, so the removal
        // has to wait until the check's run is completely over.
        QTRY_VERIFY_WITH_TIMEOUT(p->chequeo().has_value() && !m->tarea().enMarcha(), kEsperaMaxima);
        QVERIFY(!p->perfilAQuitar());
        QVERIFY(!p->confirmacionPerfil());

        // Holding a name is what makes the confirmation appear; the test sets it directly instead
        // of looking for the button in the profile row.
        p->ponerPerfilAQuitar(QStringLiteral("Certificado FNMT"));
        QMessageBox *caja = nullptr;
        // The dialog appears on a later turn of the event loop, so the pointer is fetched again on
        // each try until it is there and visible.
        QTRY_VERIFY((caja = qobject_cast<QMessageBox *>(p->confirmacionPerfil())) && caja->isVisible());
        QCOMPARE(caja->text(), QStringLiteral("¿Quitar el perfil «Certificado FNMT»?"));
        QCOMPARE(caja->informativeText(),
                 QStringLiteral("Se quita este perfil de configuración del iPhone. Si era tuyo (por ejemplo tu certificado "
                                "digital), puedes volver a instalarlo. Si no sabes qué es, quitarlo es lo seguro."));
        // The order of buttons in a message box depends on the platform's style, so they are found
        // by text and never by a fixed position.
        QStringList botones;
        for (QAbstractButton *b : caja->buttons())
            botones << b->text();
        QCOMPARE(botones.size(), 2);
        QVERIFY(botones.contains(QStringLiteral("Quitar del iPhone")) && botones.contains(QStringLiteral("Dejarlo")));
        // The role marks this button as the one that deletes something, which styles can use to
        // place it apart from the harmless one.
        QCOMPARE(caja->buttonRole(caja->buttons().at(botones.indexOf(QStringLiteral("Quitar del iPhone")))),
                 QMessageBox::DestructiveRole);
        // Saved at a small and a large window size, so that the page behind the dialog can be
        // looked at in both layouts.
        for (const QSize t : {QSize(940, 700), QSize(1400, 1000)}) {
            marco->resize(t);
            QApplication::processEvents();
            QVERIFY(marco->grab().save(Capturas::ruta(QStringLiteral("seguridad-perfil-%1.png").arg(t.width()))));
        }
        QVERIFY(caja->grab().save(Capturas::ruta(QStringLiteral("seguridad-quitar-perfil.png"))));

        // An empty name in the row stands for leaving with the Escape key, which has to act like
        // "Dejarlo".
        if (boton.isEmpty())
            QTest::keyClick(caja, Qt::Key_Escape);
        else
            caja->buttons().at(botones.indexOf(boton))->click();
        // Closing the dialog and letting go of the name belong together; a name still held would
        // call for the confirmation again.
        QTRY_VERIFY(!p->confirmacionPerfil());
        QVERIFY(!p->perfilAQuitar());
        // Both conditions are tested together because the task may be idle for a moment between
        // the removal and the new check. Idleness alone could end the wait with one check too few.
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha() && llamadasA(QStringLiteral("chequeo-seguridad")) == chequeos,
                                 kEsperaMaxima);
        QTRY_COMPARE_WITH_TIMEOUT(avisos, avisosEsperados, kEsperaMaxima);
        const auto quitadas = banco->llamadasA(kMotor, QStringLiteral("quitar-perfil"));
        // "Dejarlo" and Escape must not reach the engine at all; only the confirmed removal leaves
        // a call, and it names the profile exactly as displayed.
        QCOMPARE(quitadas.size(), boton == QLatin1String("Quitar del iPhone") ? 1 : 0);
        if (!quitadas.isEmpty())
            QCOMPARE(textos(quitadas.first().value("argv").toArray()),
                     (QStringList{"quitar-perfil", kA, QStringLiteral("Certificado FNMT")}));
    }

    void arreglos_data()
    {
        // A fix is offered only for a failed point with a known key. The last two rows give an
        // empty label, once because the point passed and once because the key `ios` has no fix.
        QTest::addColumn<QString>("clave");
        QTest::addColumn<bool>("bien");
        QTest::addColumn<QString>("etiqueta");
        QTest::newRow("copia") << "copia" << false << "Cifrar ahora";
        QTest::newRow("rastreo") << "rastreo" << false << "Ver las apps";
        QTest::newRow("codigo") << "codigo" << false << "Cómo poner código";
        QTest::newRow("buscar") << "buscar" << false << "Cómo activarlo";
        QTest::newRow("codigo pasado") << "codigo" << true << "";
        QTest::newRow("clave desconocida") << "ios" << false << "";
    }

    void arreglos()
    {
        QFETCH(QString, clave);
        QFETCH(bool, bien);
        QFETCH(QString, etiqueta);
        // Filled by position: key, title, passed, text and weight. Only the first and third vary,
        // so the label has to depend on them alone.
        const PuntoSeguridad punto{clave, QStringLiteral("t"), bien, QString(), 0};
        QCOMPARE(PanelSeguridad::etiquetaArreglo(punto), etiqueta);
    }

    void arregloCodigoAvisa()
    {
        arrancar();
        PanelSeguridad p(*m, [this](const QString &t) { avisos << t; });
        p.arreglar({QStringLiteral("codigo"), QStringLiteral("Código"), false, QString(), 0});
        p.arreglar({QStringLiteral("codigo"), QStringLiteral("Código"), true, QString(), 0});
        p.arreglar({QStringLiteral("ios"), QStringLiteral("iOS"), false, QString(), 0});
        // Three requests give one notice: a passed point and a key without a fix are both ignored
        // silently.
        QCOMPARE(avisos, QStringList{PanelSeguridad::textoCodigo()});
    }

    // Without icons the report fetches them first and goes on from that run's end.
    void permisosTraeIconosPrimero()
    {
        // Both orders are scripted: the first answer ends the icon run, and that end is what sets
        // the report going.
        motor({caso("iconos", {json({{"tipo", "fin"}, {"iconos", 3}})}),
               caso("permisos", {json({{"tipo", "permisos"}, {"rastreadoras", QJsonArray{}}})})});
        arrancar();
        QVERIFY(!m->hayIconos());
        // This page is never shown, so its automatic check does not start and the call list below
        // holds just the two orders under test.
        PanelSeguridad p(*m, {});
        baldosa(&p, QStringLiteral("Qué pide cada app"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(m->verPermisos(), 15000);
        QVERIFY(m->permisos().has_value());
        QStringList ordenes;
        for (const QJsonObject &l : banco->llamadas(kMotor))
            ordenes << textos(l.value("argv").toArray()).first();
        // The sequence is the point here: a report started first, or an icon run that is not
        // followed by the report, fails this comparison.
        QCOMPARE(ordenes, (QStringList{"iconos", "permisos"}));
        const QString informes = m->carpetaBase() + QStringLiteral("/Informes");
        QCOMPARE(textos(banco->llamadasA(kMotor, "permisos").first().value("argv").toArray()),
                 (QStringList{"permisos", kA, informes + QStringLiteral("/permisos.txt")}));
        QVERIFY(QDir(informes).exists());
    }

    // A page's own reading never touches a running backup; it starts once the backup is over.
    void lecturaAutomaticaConCopiaEnMarcha()
    {
        banco->instalarFalsos({QStringLiteral("idevicebackup2")});
        // The backup hangs until it is cancelled, so the test decides when the task becomes free.
        banco->escenario(QStringLiteral("idevicebackup2"), QJsonArray{QJsonObject{{"pasos", QJsonArray{QJsonObject{{"colgar", true}}}}}});
        motor({caso("chequeo-seguridad", {json({{"tipo", "chequeo_seguridad"}, {"nota", 88}})}),
               caso("estado-venta", {json({{"tipo", "estado_venta"}, {"bloqueado", true}, {"codigo", true}})})});
        arrancar();
        Tarea &t = m->tarea();
        QVERIFY(t.copiaDeSeguridad(kA, m->carpetaCopias()));
        // Starting the task is not enough; the wait ensures that the backup program is really
        // running when the pages appear.
        QTRY_VERIFY_WITH_TIMEOUT(!banco->llamadas(QStringLiteral("idevicebackup2")).isEmpty(), 10000);
        // Title, log and detail are copied before the pages exist and compared afterwards, so any
        // interference with the running backup shows up.
        const QString titulo = t.titulo();
        const QStringList registro = t.registro();
        const QString detalle = t.detalle();

        auto *p = new PanelSeguridad(*m, {});
        auto *f = new VistaFamilia(*m, {});
        // Both pages go into one frame and are shown together, so they compete for the same task.
        // mostrar would hold only one of them.
        marco = std::make_unique<QWidget>();
        auto *pila = new QVBoxLayout(marco.get());
        pila->addWidget(p);
        pila->addWidget(f);
        marco->show();
        QApplication::processEvents();
        // Gives a wrongly started reading time to show itself; without the pause the checks for
        // zero calls could pass too early.
        QTest::qWait(300);

        // Waiting is a state of its own: the pages remember that they still owe a reading, but do
        // not yet count as loading.
        QVERIFY(p->esperandoTarea());
        QVERIFY(f->esperandoTarea());
        QVERIFY(!p->cargando());
        QVERIFY(t.enMarcha());
        QCOMPARE(t.titulo(), titulo);
        QCOMPARE(t.registro(), registro);
        QCOMPARE(t.detalle(), detalle);
        QCOMPARE(llamadasA(QStringLiteral("chequeo-seguridad")), qsizetype(0));
        QCOMPARE(llamadasA(QStringLiteral("estado-venta")), qsizetype(0));
        QVERIFY(textosDe(p).contains(QStringLiteral("Hay otra tarea en marcha: reviso tu iPhone en cuanto acabe.")));

        // Once the backup is over, one reading after the other.
        t.cancelar();
        // Cancelling frees the task, and the pages have to notice by themselves. Only one can have
        // it at first, so the other must keep waiting and start when that reading ends.
        QTRY_VERIFY_WITH_TIMEOUT(p->chequeo().has_value(), 15000);
        // `codigo` turns true only through the scripted answer, so it proves that the second
        // reading finished and was not just begun.
        QTRY_VERIFY_WITH_TIMEOUT(f->protegido().codigo, 15000);
        QVERIFY(!p->esperandoTarea() && !f->esperandoTarea());
        QCOMPARE(llamadasA(QStringLiteral("chequeo-seguridad")), qsizetype(1));
        QCOMPARE(llamadasA(QStringLiteral("estado-venta")), qsizetype(1));
    }

    // Settings of the iPhone itself: each button says where they are.
    void familiaDiceDondeEstaCadaAjuste()
    {
        arrancar();
        auto *f = mostrar(new VistaFamilia(*m, [this](const QString &t) { avisos.append(t); }));
        for (const char *titulo : {"Abrir Tiempo de uso", "Compartir en Familia"}) {
            avisos.clear();
            QWidget *b = baldosa(f, QString::fromUtf8(titulo));
            QVERIFY2(b, titulo);
            QTest::mouseClick(b, Qt::LeftButton);
            QCOMPARE(avisos.size(), 1);
            // The exact wording is left open; what counts is that the notice contains a path
            // inside the iPhone's settings.
            QVERIFY(avisos.first().contains(QStringLiteral("Ajustes ›")));
        }
    }

    void herramientasSinIPhoneNoHacenNada()
    {
        // arrancar requires a selected iPhone, so this test builds the model itself with nothing
        // connected.
        banco->conectarIPhones({});
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        QVERIFY(!m->seleccionado());
        banco->olvidarLlamadas();
        PanelSeguridad p(*m, {});
        // The refusal is immediate and reported by the return value, so the page never enters its
        // loading state.
        QVERIFY(!p.revisar());
        for (const char *titulo : {"Buscar programas espía", "Qué pide cada app", "Informes de fallos"})
            baldosa(&p, QString::fromUtf8(titulo))->click();
        // A process started by mistake would only appear in the record a little later, hence the
        // pause before asserting that there is none.
        QTest::qWait(200);
        QVERIFY(banco->llamadas(kMotor).isEmpty());
        QVERIFY(!m->tarea().enMarcha());
        QVERIFY(!p.cargando());
    }

    // The lists mvt compares with come from the internet only when asked for,
    // whether or not an iPhone is there.
    void listasDeProgramasEspiaAPeticion()
    {
        banco->conectarIPhones({});
        // Added to the fakes before the model is built. Its recorded calls take the place of a
        // real download.
        banco->instalarFalsos({QStringLiteral("mvt-ios")});
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        auto *p = mostrar(new PanelSeguridad(*m, {}), 1000);
        BotonGrande *b = baldosa(p, QStringLiteral("Actualizar las listas"));
        QVERIFY(b);
        QCOMPARE(b->pie(), QStringLiteral("De programas espía conocidos. Usa internet"));
        // The caption is long, so it is checked at a narrow and a wide window that the tile does
        // not cut it off.
        for (const QSize tamano : {QSize(940, 700), QSize(1400, 1000)}) {
            marco->resize(tamano);
            QApplication::processEvents();
            QVERIFY(marco->grab().save(Capturas::ruta(QStringLiteral("seguridad-herramientas-%1.png").arg(tamano.width()))));
            QVERIFY(!b->recortado());
        }
        // Asked just before the click: showing and resizing the page must not fetch anything from
        // the internet.
        QVERIFY(banco->llamadas(QStringLiteral("mvt-ios")).isEmpty());
        b->click();
        QTRY_COMPARE(banco->llamadas(QStringLiteral("mvt-ios")).size(), 1);
        // The two options switch off the program's own update checks, so the one thing it goes
        // online for is the download the user asked for.
        QCOMPARE(textos(banco->llamadas(QStringLiteral("mvt-ios")).at(0).value("argv").toArray()),
                 (QStringList{QStringLiteral("--disable-update-check"), QStringLiteral("--disable-indicator-update-check"),
                              QStringLiteral("download-iocs")}));
        QTRY_VERIFY(!m->tarea().enMarcha());
    }

    // --- Sale check and sheet ----------------------------------------------------

    // What the model keeps, by how the sale check ends.
    void ventaDesenlaces_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("conEstado");
        QTest::addColumn<QString>("motivo");
        // The face is stored as an int, so a failed comparison prints a number that can be checked
        // against the enum.
        QTest::addColumn<int>("cara");
        const QString sinRespuesta = QStringLiteral("El iPhone no dio la respuesta.");
        QTest::newRow("resultado") << QJsonArray{json({{"tipo", "estado_venta"}, {"bloqueado", false}})} << 0 << true << QString()
                                   << int(VistaVender::Cara::listo);
        // The error notice decides the outcome here although the process exits with 0, just as in
        // the security check.
        QTest::newRow("aviso de error") << QJsonArray{json({{"tipo", "error"}, {"motivo", "No hay emparejamiento"}})} << 0
                                        << false << "No hay emparejamiento" << int(VistaVender::Cara::sinRespuesta);
        QTest::newRow("sale 0 sin resultado") << QJsonArray{} << 0 << false << sinRespuesta << int(VistaVender::Cara::sinRespuesta);
        QTest::newRow("sale 1") << QJsonArray{C_linea()} << 1 << false << sinRespuesta << int(VistaVender::Cara::sinRespuesta);
    }

    void ventaDesenlaces()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(bool, conEstado);
        QFETCH(QString, motivo);
        QFETCH(int, cara);

        motor({caso("estado-venta", pasos, estado)});
        arrancar();
        // An old record is put in first, so that the empty one seen after Venta::comprobar proves
        // it was cleared and had not merely never been set.
        m->ponerParaVender(EstadoParaVender{});
        VistaVender hoja(*m, m->paraVender(), {}, {});
        // The sheet is handed its state from outside; without this connection it would keep the
        // one from its constructor. Using the sheet as context object ends the connection when the
        // sheet is destroyed.
        connect(m.get(), &Modelo::cambiado, &hoja, [&] { hoja.ponerEstado(m->paraVender(), m->motivoVenta()); });
        QVERIFY(Venta::comprobar(*m));
        QVERIFY(!m->paraVender());
        // No event has been processed yet, so the waiting face must already be there when
        // Venta::comprobar returns, and the old verdict is not left standing beside a running
        // check.
        QCOMPARE(hoja.cara(), VistaVender::Cara::esperando);
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 15000);
        // State and motive are complementary: a check that ends leaves either a record or a
        // reason, and the sheet picks its face from the two.
        QCOMPARE(m->paraVender().has_value(), conEstado);
        QCOMPARE(m->motivoVenta().value_or(QString()), motivo);
        QCOMPARE(int(hoja.cara()), cara);
        QCOMPARE(m->tarea().terminadaBien(), std::optional<bool>(conEstado));
    }

    // Without the engine the sheet shows why, instead of waiting for ever.
    void ventaSinMotorDiceElMotivo()
    {
        arrancar();
        // Removed only after arrancar, because the search in there still needs the engine to
        // answer.
        banco->quitarFalso(kMotor);
        m->ponerVerVender(true);
        VistaVender hoja(*m, m->paraVender(), {}, {});
        connect(m.get(), &Modelo::cambiado, &hoja, [&] { hoja.ponerEstado(m->paraVender(), m->motivoVenta()); });
        Cerradura cerradura;
        PanelControl control(*m, cerradura, {});
        // Goes through the tile of the control page instead of calling Venta::comprobar, so the
        // path a user takes is covered up to the sheet.
        baldosa(&control, QStringLiteral("Prepararlo para vender"))->click();
        QTRY_COMPARE(hoja.cara(), VistaVender::Cara::sinRespuesta);
        QCOMPARE(m->motivoVenta(), std::optional<QString>(QStringLiteral("No encuentro el motor del iPhone dentro de la app.")));
        QVERIFY(textosDe(&hoja).contains(QStringLiteral("No encuentro el motor del iPhone dentro de la app.")));
        // The iPhone was never asked: unlocking it would change nothing.
        auto *consejo = hoja.findChild<QLabel *>(QStringLiteral("consejo"));
        QVERIFY(consejo);
        QVERIFY2(!consejo->text().contains(QStringLiteral("Desbloquea")), qPrintable(consejo->text()));
        // The advice follows the kind of failure: with the engine absent it names the command that
        // installs it.
        QVERIFY(consejo->text().contains(QStringLiteral("pipx install pymobiledevice3")));
    }

    // Asked again while a backup runs: the verdict on the sheet stays, and
    // the check runs once the backup is over.
    void volverAComprobarEsperaALaTarea()
    {
        banco->instalarFalsos({QStringLiteral("idevicebackup2")});
        banco->escenario(QStringLiteral("idevicebackup2"), QJsonArray{QJsonObject{{"pasos", QJsonArray{QJsonObject{{"colgar", true}}}}}});
        motor({caso("estado-venta", {json({{"tipo", "estado_venta"}, {"bloqueado", true}, {"cuenta", "ana@ejemplo.es"}})})});
        arrancar();
        // Set to unlocked, the opposite of what the script will answer, so the moment the new
        // verdict arrives can be recognised by `bloqueado` turning true.
        EstadoParaVender visto;
        visto.bloqueado = false;
        visto.modelo = QStringLiteral("iPhone 13");
        m->ponerParaVender(visto);
        Tarea &t = m->tarea();
        QVERIFY(t.copiaDeSeguridad(kA, m->carpetaCopias()));
        QTRY_VERIFY_WITH_TIMEOUT(!banco->llamadas(QStringLiteral("idevicebackup2")).isEmpty(), 10000);
        VistaVender hoja(*m, m->paraVender(), {}, {});
        connect(m.get(), &Modelo::cambiado, &hoja, [&] { hoja.ponerEstado(m->paraVender(), m->motivoVenta()); });
        // Requested twice while the task is busy. The two must merge into a single pending check,
        // as the final count of one call confirms.
        QVERIFY(Venta::comprobar(*m));
        QVERIFY(Venta::comprobar(*m));
        QTest::qWait(300);
        // Unlike a check that can start at once, a postponed one keeps the present verdict, since
        // nothing is being asked of the iPhone yet.
        QCOMPARE(m->paraVender(), std::optional<EstadoParaVender>(visto));
        QCOMPARE(hoja.cara(), VistaVender::Cara::listo);
        QCOMPARE(llamadasA(QStringLiteral("estado-venta")), qsizetype(0));
        t.cancelar();
        QTRY_VERIFY_WITH_TIMEOUT(m->paraVender() && m->paraVender()->bloqueado, 15000);
        QCOMPARE(m->paraVender()->cuenta, QStringLiteral("ana@ejemplo.es"));
        QCOMPARE(llamadasA(QStringLiteral("estado-venta")), qsizetype(1));
    }

    // The control page's tile opens the sheet on its waiting face and starts the check.
    void baldosaVender()
    {
        // The short sleep before the answer leaves a gap in which the cleared record can be seen;
        // an immediate reply could fill it first.
        motor({caso("estado-venta", {QJsonObject{{"dormir", 0.3}}, json({{"tipo", "estado_venta"}, {"bloqueado", true}, {"cuenta", "ana@ejemplo.es"}})})});
        arrancar();
        // The verdict of an earlier check. The tile must drop it, so that the sheet does not open
        // on a stale "ready".
        EstadoParaVender viejo;
        viejo.bloqueado = false;
        m->ponerParaVender(viejo);
        Cerradura cerradura;
        PanelControl control(*m, cerradura, {});
        baldosa(&control, QStringLiteral("Prepararlo para vender"))->click();
        QVERIFY(m->verVender());
        QVERIFY(!m->paraVender());
        QTRY_VERIFY_WITH_TIMEOUT(m->paraVender().has_value(), 15000);
        QCOMPARE(m->paraVender()->cuenta, QStringLiteral("ana@ejemplo.es"));
        QCOMPARE(llamadasA(QStringLiteral("estado-venta")), qsizetype(1));
    }

    // `filaCuenta` tells whether the account row exists: only on the locked face and only with a
    // known account. The last row passes an account for an unlocked phone, where it must not
    // appear.
    void caras_data()
    {
        QTest::addColumn<bool>("conEstado");
        QTest::addColumn<bool>("bloqueado");
        QTest::addColumn<QString>("cuenta");
        QTest::addColumn<int>("cara");
        QTest::addColumn<bool>("filaCuenta");
        QTest::newRow("esperando") << false << true << "" << int(VistaVender::Cara::esperando) << false;
        QTest::newRow("bloqueado sin cuenta") << true << true << "" << int(VistaVender::Cara::bloqueado) << false;
        // The account contains markup on purpose, to prove that it is shown as text and not
        // interpreted.
        QTest::newRow("bloqueado con cuenta") << true << true << "ana@<b>ejemplo</b>.es" << int(VistaVender::Cara::bloqueado) << true;
        QTest::newRow("listo") << true << false << "ana@ejemplo.es" << int(VistaVender::Cara::listo) << false;
    }

    void caras()
    {
        QFETCH(bool, conEstado);
        QFETCH(bool, bloqueado);
        QFETCH(QString, cuenta);
        QFETCH(int, cara);
        QFETCH(bool, filaCuenta);
        arrancar();
        // Left empty when the row has no state, which the sheet reads as still waiting because no
        // motive is given either.
        std::optional<EstadoParaVender> e;
        if (conEstado)
            e = EstadoParaVender{bloqueado, cuenta, QStringLiteral("iPhone de Ana"), QStringLiteral("iPhone 13"),
                                 QStringLiteral("17.5"), QStringLiteral("Q7XK"), true};
        VistaVender hoja(*m, e, {}, {});
        QCOMPARE(int(hoja.cara()), cara);
        // The parts are looked up by object name, and those that do not apply are expected not to
        // exist at all rather than to be hidden.
        QCOMPARE(hoja.findChild<QWidget *>(QStringLiteral("cuenta")) != nullptr, filaCuenta);
        QCOMPARE(hoja.findChild<QWidget *>(QStringLiteral("pasos")) != nullptr, conEstado);
        if (filaCuenta) {
            // The account shows exactly as sent, in bold, its markup escaped.
            QLabel *l = hoja.findChild<QWidget *>(QStringLiteral("cuenta"))->findChildren<QLabel *>().last();
            QVERIFY(l->text().contains(cuenta.toHtmlEscaped()));
            QVERIFY(!l->text().contains(cuenta));
        }
        if (conEstado) {
            // Six steps, of which only the third follows from the sale state: it is done when the
            // phone is not locked. The first stays undone because no backup was created in this
            // test.
            QCOMPARE(hoja.hechos(), (QList<bool>{false, false, !bloqueado, false, false, false}));
            QCOMPARE(hoja.findChild<QLabel *>(QStringLiteral("lineaDelIPhone"))->text(),
                     QStringLiteral("Este iPhone: iPhone 13 · iOS 17.5 · nº de serie acabado en Q7XK"));
        }
    }

    // Step 1 is done only for a complete backup of this very iPhone, and says how old it is.
    void pasoUno_data()
    {
        // Completeness is judged by files and status, never by age: 140 days still counts as done,
        // whereas two days with a lone Info.plist does not.
        QTest::addColumn<QString>("udid");
        QTest::addColumn<QStringList>("ficheros");
        QTest::addColumn<int>("dias");
        QTest::addColumn<bool>("hecho");
        QTest::addColumn<QString>("edad");
        const QStringList completa{QStringLiteral("Manifest.db"), QStringLiteral("Info.plist")};
        QTest::newRow("completa de hoy") << kA << completa << 0 << true << "Última copia: hoy";
        QTest::newRow("completa de ayer") << kA << completa << 1 << true << "Última copia: ayer";
        QTest::newRow("completa de hace meses") << kA << completa << 140 << true << "Última copia: hace 140 días";
        QTest::newRow("a medias, solo Info.plist")
            << kA << QStringList{QStringLiteral("Info.plist")} << 2 << false << "Aún no hay una copia completa de este iPhone.";
        // An attempt whose status the iPhone never marked finished.
        QTest::newRow("a medias, estado sin terminar")
            << kA << QStringList{QStringLiteral("Manifest.db"), QStringLiteral("Info.plist"), QStringLiteral("Status.plist")}
            << 0 << false << "Aún no hay una copia completa de este iPhone.";
        // The backup itself is complete but lies in another UDID's folder, so it says nothing
        // about the phone being sold.
        QTest::newRow("de otro iPhone") << QStringLiteral("00008120-0011223344556677") << completa << 2 << false
                                        << "Aún no hay una copia completa de este iPhone.";
    }

    void pasoUno()
    {
        QFETCH(QString, udid);
        QFETCH(QStringList, ficheros);
        QFETCH(int, dias);
        QFETCH(bool, hecho);
        QFETCH(QString, edad);
        // Comes before the backup is written, because the folder for it is taken from the model.
        arrancar();
        copia(udid, dias, ficheros);
        VistaVender hoja(*m, EstadoParaVender{}, {}, {});
        QCOMPARE(hoja.hechos().first(), hecho);
        QVERIFY(textosDe(hoja.findChild<QWidget *>(QStringLiteral("paso1"))).contains(edad));
        // The tick is a child widget that exists only when the step is done, so counting it checks
        // the mark on screen as well as the value in hechos().
        QCOMPARE(hoja.findChild<QWidget *>(QStringLiteral("paso1"))->findChildren<QWidget *>(QStringLiteral("hecho")).size(),
                 qsizetype(hecho ? 1 : 0));
    }

    void hojaLlamaAlQueLaAbrio()
    {
        arrancar();
        int cerrar = 0;
        int comprobar = 0;
        // The sheet only reports the two buttons to whoever opened it; closing it or starting a
        // check is left to these callbacks.
        VistaVender hoja(*m, std::nullopt, [&] { ++cerrar; }, [&] { ++comprobar; });
        botonCon(&hoja, QStringLiteral("Volver a comprobar"))->click();
        botonCon(&hoja, QStringLiteral("Cerrar"))->click();
        QCOMPARE(comprobar, 1);
        QCOMPARE(cerrar, 1);
        // Pressing Enter therefore closes the sheet, rather than starting another check.
        QVERIFY(botonCon(&hoja, QStringLiteral("Cerrar"))->isDefault());
    }

    void hojaVenderEnPNG()
    {
        arrancar();
        copia(kA, 3);
        VistaVender hoja(*m,
                         EstadoParaVender{true, QStringLiteral("ana.garcia@icloud.com"), QStringLiteral("iPhone de Ana"),
                                          QStringLiteral("iPhone 13"), QStringLiteral("17.5"), QStringLiteral("Q7XK"), true},
                         {}, {});
        hoja.setAutoFillBackground(true);
        // Resizes and lays out the sheet before each picture. One sheet serves them all, so the
        // pictures also go through the changes from one face to the next.
        const auto foto = [&hoja](const QString &nombre, int alto) {
            hoja.resize(820, alto);
            hoja.show();
            QApplication::processEvents();
            const QString ruta = Capturas::ruta(nombre);
            QVERIFY2(hoja.grab().save(ruta), qPrintable(ruta));
        };
        QCOMPARE(hoja.sizeHint(), QSize(820, 680));
        foto(QStringLiteral("vender-bloqueado.png"), 680);
        // Much taller than the sheet's own 680, to get more of the steps into one picture.
        foto(QStringLiteral("vender-bloqueado-entero.png"), 1500);
        hoja.ponerEstado(EstadoParaVender{false, {}, {}, QStringLiteral("iPhone 13"), QStringLiteral("17.5"), {}, true});
        foto(QStringLiteral("vender-listo.png"), 680);
        // A missing state with a motive gives the "no answer" face; the same call without a
        // motive, further down, goes back to waiting.
        hoja.ponerEstado(std::nullopt, QStringLiteral("El iPhone está bloqueado"));
        foto(QStringLiteral("vender-sin-respuesta.png"), 680);
        hoja.ponerEstado(std::nullopt);
        foto(QStringLiteral("vender-esperando.png"), 680);
    }

    // --- Family page -------------------------------------------------------------

    void filasFamilia_data()
    {
        QTest::addColumn<int>("dias");   // -1: no backup
        QTest::addColumn<bool>("copia");
        // The limit is 30 days. As `copia` adds a minute, these two backups are 29 days and 30
        // days plus one minute old, one on each side of it.
        QTest::newRow("29 días") << 29 << true;
        QTest::newRow("30 días") << 30 << false;
        QTest::newRow("sin copia") << -1 << false;
    }

    void filasFamilia()
    {
        QFETCH(int, dias);
        QFETCH(bool, copia);
        motor({caso("estado-venta", {json({{"tipo", "estado_venta"}, {"bloqueado", true}, {"codigo", false}})})});
        arrancar();
        // The local value `copia` hides the method of the same name, so the method has to be
        // called through `this`.
        if (dias >= 0)
            this->copia(kA, dias);
        auto *f = mostrar(new VistaFamilia(*m, [this](const QString &t) { avisos << t; }));
        // The backup part is known at once from the model; the other two parts need the cable and
        // arrive when the reading ends.
        QCOMPARE(f->protegido().copia, copia);
        QVERIFY(f->leyendo());
        QTRY_VERIFY_WITH_TIMEOUT(!f->leyendo(), 15000);
        // In order: `buscar`, taken from `bloqueado`; `codigo`, taken from the key of that name;
        // and the backup, which the reading must leave as it was.
        QCOMPARE(f->protegido(), (ProteccionIPhone{true, false, copia}));
        // The block is rebuilt after the answer, so it is looked up anew on each try; its earlier
        // version may already be gone.
        QTRY_VERIFY(f->findChild<QWidget *>(QStringLiteral("proteccion"))
                    && textosDe(f->findChild<QWidget *>(QStringLiteral("proteccion"))).contains(QStringLiteral("Código de bloqueo")));
        const QStringList t = textosDe(f->findChild<QWidget *>(QStringLiteral("proteccion")));
        QVERIFY(t.contains(QStringLiteral("Es lo que te deja localizarlo y bloquearlo si se pierde")));
        QVERIFY(t.contains(QStringLiteral("Ponlo en el iPhone: Ajustes › Face ID y código")));
        // The same row shows one of two texts: what to do when the backup is missing or too old,
        // or what it is good for when it is recent.
        QCOMPARE(t.contains(QStringLiteral("Hazla en «Copias y datos»")), !copia);
        QCOMPARE(t.contains(QStringLiteral("Para no perder nada si hay que borrarlo en remoto")), copia);
        // The page's reading leaves the model's sale record alone.
        QVERIFY(!m->paraVender());
    }

    void proteccionSinRespuesta()
    {
        motor({caso("estado-venta", {json({{"tipo", "error"}, {"motivo", "Confía en este ordenador en el iPhone"}})}, 1)});
        arrancar();
        auto *f = mostrar(new VistaFamilia(*m, {}));
        QTRY_VERIFY_WITH_TIMEOUT(!f->leyendo(), 15000);
        QCOMPARE(f->falloProteccion().value_or(QString()), QStringLiteral("Confía en este ordenador en el iPhone"));
        // A failed reading must not pass for protection: the value stays false and the line below
        // explains that it could not be checked.
        QCOMPARE(f->protegido().buscar, false);
        QTRY_COMPARE(f->findChild<QLabel *>(QStringLiteral("estadoProteccion"))->text(),
                     QStringLiteral("No se pudo comprobar por cable: Confía en este ordenador en el iPhone"));
    }

    void localizador_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<int>("puntos");
        QTest::addColumn<QString>("fallo");
        // The first point carries a fix although it passed and the second failed without one,
        // which are the two cases where the row must fall back to its plain text.
        QTest::newRow("dos puntos")
            << QJsonArray{json({{"tipo", "test_localizador"},
                                {"puntos", QJsonArray{QJsonObject{{"titulo", "Localización"}, {"bien", true}, {"texto", "Encendida"},
                                                                  {"arreglo", "no se ve"}},
                                                      QJsonObject{{"titulo", "Enviar última ubicación"}, {"bien", false},
                                                                  {"texto", "Apagado"}}}}})}
            << 0 << 2 << QString();
        // An empty list is still an answer and leaves no failure, unlike the last row, where the
        // engine ends without sending any list.
        QTest::newRow("lista vacía") << QJsonArray{json({{"tipo", "test_localizador"}, {"puntos", QJsonArray{}}})} << 0 << 0 << QString();
        QTest::newRow("aviso de error") << QJsonArray{json({{"tipo", "error"}, {"motivo", "Sin conexión"}})} << 1 << 0 << "Sin conexión";
        QTest::newRow("sale 0 sin lista") << QJsonArray{} << 0 << 0 << "El iPhone no dio la respuesta.";
    }

    // However the test ends, the button comes back.
    void localizador()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(int, puntos);
        QFETCH(QString, fallo);
        // The page reads the protection state as soon as it is shown, so that order needs an
        // answer too, even though this test is about the other one.
        motor({caso("estado-venta", {json({{"tipo", "estado_venta"}})}), caso("test-localizador", pasos, estado)});
        arrancar();
        auto *f = mostrar(new VistaFamilia(*m, {}));
        // That first reading occupies the shared task; the button is pressed only once it has
        // ended.
        QTRY_VERIFY_WITH_TIMEOUT(!f->leyendo(), 15000);
        QTRY_VERIFY(botonCon(f, QStringLiteral("Probar este iPhone")));
        botonCon(f, QStringLiteral("Probar este iPhone"))->click();
        QVERIFY(f->probandoLoc());
        // While the test runs the button has another caption and is disabled, which keeps the user
        // from starting a second one.
        QTRY_VERIFY(botonCon(f, QStringLiteral("Probando…")) && !botonCon(f, QStringLiteral("Probando…"))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!f->probandoLoc(), 15000);
        QCOMPARE(f->testLoc().size(), qsizetype(puntos));
        QCOMPARE(f->falloLocalizador().value_or(QString()), fallo);
        QTRY_VERIFY(botonCon(f, QStringLiteral("Probar este iPhone")) && botonCon(f, QStringLiteral("Probar este iPhone"))->isEnabled());
        const QStringList t = textosDe(f);
        // The heading depends on having points to list, so an empty answer and a failure both
        // leave it out.
        QCOMPARE(t.contains(QStringLiteral("En este iPhone (comprobado por cable):")), puntos > 0);
        if (puntos == 2) {
            // A passed point shows its text even with a fix given; a failed one without fix shows its text.
            QVERIFY(t.contains(QStringLiteral("Encendida")));
            QVERIFY(!t.contains(QStringLiteral("no se ve")));
            QVERIFY(t.contains(QStringLiteral("Apagado")));
            guardar(QStringLiteral("familia.png"));
        }
    }

    void enlacesFamilia()
    {
        // Replaces the web address through the settings, so the link expected below is known and
        // shows that the stored value is the one used.
        QSettings().setValue(VistaFamilia::kClaveBuscarWeb, QStringLiteral("https://buscar.ejemplo/find"));
        banco->conectarIPhones({});
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        auto *f = mostrar(new VistaFamilia(*m, [this](const QString &t) { avisos << t; }));
        // Without an iPhone: no protection block and no test button, the rest works.
        QVERIFY(!f->findChild<QWidget *>(QStringLiteral("proteccion")));
        QVERIFY(!botonCon(f, QStringLiteral("Probar este iPhone")));
        for (const char *titulo : {"Ver a la familia en el mapa", "Buscar desde la web (iCloud)", "Abrir Buscar ahora",
                                   "Buscar mis AirTags y objetos", "Abrir Tiempo de uso", "Compartir en Familia"})
            baldosa(f, QString::fromUtf8(titulo))->click();
        // Six tiles are pressed: three open the configured page through the fake desktop and the
        // other three answer with a notice.
        QCOMPARE(escritorio->pedidos, QStringList(3, QStringLiteral("abrir https://buscar.ejemplo/find")));
        QCOMPARE(avisos.size(), qsizetype(3));
        QVERIFY(avisos.at(1).contains(QStringLiteral("Ajustes › Tiempo de uso")));
        // Without an iPhone there is nothing to read, so showing the page must not call the
        // engine.
        QVERIFY(banco->llamadasA(kMotor, QStringLiteral("estado-venta")).isEmpty());
    }

private:
    // An output line that is not JSON, like the start of a Python error report; the reading must
    // ignore it and end with the general sentence.
    static QJsonObject C_linea() { return {{"linea", "Traceback (most recent call last)"}}; }
};

// Widgets need a full QApplication, so this uses the GUI variant of the macro.
QTEST_MAIN(PruebaVistasSeguridad)
#include "tst_vistasseguridad.moc"
