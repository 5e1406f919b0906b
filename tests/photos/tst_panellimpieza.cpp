/*
 * Drives the cleaning panel against a fake engine, fake iPhones, a scripted authenticator and a
 * fake desktop, then checks what the person reads and which engine runs were started. Most tests
 * build the model with modelo(), script the engine's replies with motor(), open the page with
 * pagina() and press its widgets. The replies have to be in place before the page opens, because
 * opening it already asks for an inventory. The notices, the password reasons and the recorded
 * engine calls are the shared evidence; init() starts them afresh for each test and cleanup()
 * takes the fakes out again.
 */
#include "Capturas.h"
#include "AutenticadorGuionado.h"
#include "Banco.h"
#include "EscritorioFalso.h"
#include "EsperaDelModelo.h"

#include "core/Formato.h"
#include "core/Modelo.h"
#include "photos/ModeloPartes.h"
#include "photos/vistas/DelegadoParte.h"
#include "photos/vistas/PanelLimpieza.h"
#include "platform/Autenticador.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/TiraAviso.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// kUdid is the iPhone that modelo() connects by default. kOtro is either the second connected
// iPhone or the owner of a backup that does not belong to the first.
const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kOtro = QStringLiteral("00008030-111111111111111E");

// The prefix holds just the subcommand, so one case serves a run whatever arguments follow it,
// such as the list of paths after borrar-del-mac. An empty `pasos` scripts a run that says
// nothing.
QJsonObject caso(const QString &sub, const QJsonArray &pasos)
{
    return {{"prefijo", QJsonArray{sub}}, {"pasos", pasos}};
}

// Wraps one message of the engine as a step, so that several can be listed in order in the `pasos`
// of a case.
QJsonObject json(const QJsonObject &o) { return {{"json", o}}; }

// Sizes are 64-bit because the totals pass the 32-bit limit: the three parts shown add up to
// 2'452'000'000, above 2'147'483'647.
QJsonObject parte(const QString &nombre, const QString &explicacion, const QString &ruta, qint64 bytes, qint64 ficheros)
{
    return {{"nombre", nombre}, {"explicacion", explicacion}, {"ruta", ruta}, {"bytes", bytes}, {"ficheros", ficheros}};
}

// Finds the first descendant button whose text matches exactly, or null. Callers click the result
// directly, so the dialog must already be there: they wait for pregunta() first.
QAbstractButton *botonConTexto(QWidget *w, const QString &texto)
{
    for (auto *b : w->findChildren<QAbstractButton *>())
        if (b->text() == texto)
            return b;
    return nullptr;
}

// Compares the tile's own title, not the text() of the button, and returns null when no tile has
// it.
BotonGrande *tile(QWidget *w, const QString &titulo)
{
    for (auto *b : w->findChildren<BotonGrande *>())
        if (b->titulo() == titulo)
            return b;
    return nullptr;
}

// A click where the row of part `fila` draws its mark or its folder button.
void pulsar(PanelLimpieza &p, int fila, QRect (*donde)(const QRect &))
{
    // `donde` turns the rectangle of a row into that of the target inside it. The row is scrolled
    // into view first, since visualRect() is in viewport coordinates and a click on a row out of
    // sight would land outside the viewport.
    QListView &v = p.listaPartes();
    const QModelIndex i = p.modeloPartes().index(fila);
    v.scrollTo(i);
    QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, donde(v.visualRect(i)).center());
}

} // namespace

class PruebaPanelLimpieza : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Kept with its concrete type so that a test can set `resultado` and count recibidas() after
    // the object has been installed as the current authenticator.
    std::shared_ptr<AutenticadorGuionado> autenticador;
    std::shared_ptr<EscritorioFalso> escritorio;
    // Reasons given to the password prompt, in order. pagina() empties the list once the lock is
    // open, so what remains belongs to the action under test.
    QStringList motivos;
    // Sentences the panel hands to its notice callback. pagina() does not clear them, so a notice
    // raised while the page opens would show up in the exact comparisons.
    QStringList avisos;
    // Runs while the owner's password is asked, before the answer.
    std::function<void()> alPedir;

    // Sets the whole script of the engine, so a later call replaces the earlier replies and
    // changes what the next look finds. The `red` and `inventario-mac` cases are included each
    // time; `extra` adds the runs a test expects.
    void motor(const QJsonArray &partes, const QJsonArray &extra = {})
    {
        QJsonArray casos{caso("red", {json({{"tipo", "red"}})}),
                         caso("inventario-mac", {json({{"tipo", "inventario_mac"}, {"partes", partes}})})};
        for (const auto &c : extra)
            casos.append(c);
        banco->escenario(QStringLiteral("motor"), casos);
    }

    // Returns null when the search for iPhones does not finish, which callers must check. The
    // iPhones are connected before the model is built, so that its first search already finds
    // them.
    std::unique_ptr<Modelo> modelo(bool conIPhone = true, bool dos = false)
    {
        QList<IPhoneFalso> iphones;
        if (conIPhone) {
            IPhoneFalso i;
            i.udid = kUdid;
            i.nombre = QStringLiteral("Ana");
            iphones << i;
        }
        if (dos) {
            IPhoneFalso i;
            i.udid = kOtro;
            i.nombre = QStringLiteral("Berta");
            iphones << i;
        }
        banco->conectarIPhones(iphones);
        auto m = std::make_unique<Modelo>();
        if (!EsperaDelModelo::trasBusqueda(*m))
            return nullptr;
        // The notice is closed and the calls made so far are forgotten, so tests can count engine
        // runs from zero, such as exactly one inventory after the page opens.
        m->tarea().cerrarAviso();
        banco->olvidarLlamadas();
        return m;
    }

    // Three parts of the device folder as the engine lists them, and one
    // outside it that the page never sees.
    QJsonArray inventario(const Modelo &m)
    {
        // The folders are really made on disk because the panel looks there: a marked part whose
        // folder has gone is not sent to the engine, and a missing folder is not shown on the
        // desktop.
        const QString b = m.carpetaBase();
        for (const char *c : {"Fotos", "Mis datos", "Iconos de apps"})
            QDir().mkpath(b + QLatin1Char('/') + QLatin1String(c));
        QDir().mkpath(banco->home() + QStringLiteral("/Documentos"));
        // Positions here differ from rows on the page: "Iconos de apps" is element 3 of the array
        // but row 2 of the list, as "Documentos" is left out.
        return {parte("Fotos", "Las fotos y vídeos copiados del iPhone", b + "/Fotos", 2'100'000'000, 1500),
                parte("Mis datos", "Mensajes, contactos y notas sacados de la copia", b + "/Mis datos", 340'000'000, 2200),
                parte("Documentos", "", banco->home() + "/Documentos", 999'000'000, 9),
                parte("Iconos de apps", "", b + "/Iconos de apps", 12'000'000, 95)};
    }

    // Each call is an object with `argv` and `entorno`, so tests can check the exact arguments and
    // environment as well as the number of runs.
    QList<QJsonObject> corridasDe(const QString &sub) const { return banco->llamadasA(QStringLiteral("motor"), sub); }

    // Returns null if the lock does not open. The panel is built on the caller's model and lock,
    // so both are declared before it in each test and are destroyed after it.
    std::unique_ptr<PanelLimpieza> pagina(Modelo &m, Cerradura &c)
    {
        // The window's lock is open while its pages show.
        c.abrir();
        if (!esperar([&c] { return c.abierta(); }))
            return nullptr;
        // Opening the lock goes through the same password callback; without this, its reason would
        // mix with those the tests compare exactly.
        motivos.clear();
        auto p = std::make_unique<PanelLimpieza>(m, c, [this](const QString &t) { avisos << t; });
        p->resize(720, 900);
        // isVisible() is false for children of a window that has not been shown, so the checks on
        // labels and strips depend on this call.
        p->show();
        return p;
    }

    // Looks only at the last sheet opened and returns null if there is none or if it is not a
    // message box. The sheet appears some time after the click, so tests poll this with
    // QTRY_VERIFY.
    static QMessageBox *pregunta(PanelLimpieza &p)
    {
        if (p.hojas().abiertas().isEmpty())
            return nullptr;
        return qobject_cast<QMessageBox *>(p.hojas().abiertas().last());
    }

private Q_SLOTS:
    void initTestCase() { Tema::aplicar(*qApp); }

    void init()
    {
        // The bench comes first because the fake programs and the default script below are set
        // through it.
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), QStringLiteral("motor")});
        autenticador = std::make_shared<AutenticadorGuionado>();
        Autenticador::ponerActual(autenticador);
        escritorio = EscritorioFalso::instalar();
        motivos.clear();
        avisos.clear();
        alPedir = nullptr;
        // Notes the reason before running the hook, then gives a password. The prompt is therefore
        // answered each time, and a refusal has to be scripted through autenticador->resultado.
        Cerradura::ponerPedirContrasena([this](QString motivo) -> QCoro::Task<std::optional<QString>> {
            motivos << motivo;
            if (alPedir)
                alPedir();
            co_return QStringLiteral("la-del-dueño");
        });
        // An empty inventory is the default, so tests about the iPhone can open the page without
        // scripting any parts.
        motor({});
    }

    void cleanup()
    {
        // The callback captures this object and uses its members, so it is removed before the
        // bench is torn down. QtTest calls cleanup() after a failed check too, so nothing
        // installed here leaks into the next test.
        Cerradura::ponerPedirContrasena(nullptr);
        Autenticador::ponerActual(nullptr);
        Escritorio::poner(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // Checks the wording functions alone, with no model or page: singular against plural, and
    // which sentences appear for each count.
    void textos()
    {
        QCOMPARE(PanelLimpieza::mensajeBorrarDelOrdenador(2, 5'000'000),
                 "Se borran 2 carpetas del ordenador: " + Formato::tamano(5'000'000)
                     + ".\n\nEsto NO toca el iPhone. Lo que borres aquí se puede volver a copiar.");
        QVERIFY(PanelLimpieza::mensajeBorrarDelOrdenador(1, 1).startsWith("Se borra 1 carpeta del ordenador: "));
        const QString liberar = "Se borrarán 30 archivos del iPhone y recuperarás " + Formato::tamano(800)
                                + ".\n\nTodos están ya copiados en el ordenador, comprobados uno a uno por nombre y tamaño.";
        // With 0 files not copied, the message ends after the first two paragraphs; with 4, a
        // paragraph about those that stay on the iPhone is added.
        QCOMPARE(PanelLimpieza::mensajeLiberar({30, 0, 800, kUdid, {}, {}}), liberar);
        QCOMPARE(PanelLimpieza::mensajeLiberar({30, 4, 800, kUdid, {}, {}}),
                 liberar + "\n\nOtros 4 se quedan en el iPhone porque NO están copiados.");
        // No value and zero differ: without a total the button has no brackets, while a total of 0
        // is still written out.
        QCOMPARE(PanelLimpieza::textoBorrarMarcado(std::nullopt), QStringLiteral("Borrar lo marcado"));
        QCOMPARE(PanelLimpieza::textoBorrarMarcado(0), "Borrar lo marcado (" + Formato::tamano(0) + ")");
        // The argument is the age of the backup in days: 1 reads "de ayer", and no value gives the
        // warning that there is no copy.
        const QString todo = PanelLimpieza::mensajeBorrarTodo(1);
        QVERIFY(todo.startsWith(QStringLiteral("Se borra la biblioteca de Fotos entera del iPhone")));
        QVERIFY(todo.contains(QStringLiteral("\n\nTienes copia de seguridad en el ordenador (de ayer), y las fotos se pueden "
                                             "recuperar con el botón «Recuperar mis fotos».\n\nEsto no se puede deshacer desde el iPhone.")));
        QVERIFY(PanelLimpieza::mensajeBorrarTodo(std::nullopt).contains(QStringLiteral("⚠️ NO TIENES COPIA.")));
    }

    // --- What is kept on the computer -----------------------------------------

    void marcarYBorrarDelOrdenador()
    {
        auto m = modelo();
        QVERIFY(m);
        const QJsonArray partes = inventario(*m);
        // The page's paths are compared in canonical form, while inventario() builds its own from
        // carpetaBase(). The two can differ when the folder lies behind a symbolic link.
        const QString b = QFileInfo(m->carpetaBase()).canonicalFilePath();
        // The cast is needed because a literal this large is a plain long on 64-bit Unix, which is
        // ambiguous among the number constructors of QJsonValue.
        motor(partes, {caso("borrar-del-mac", {json({{"tipo", "progreso"}, {"hechos", 1}, {"fichero", "Fotos"}}),
                                               json({{"tipo", "fin"}, {"borradas", 2}, {"liberado", qint64(2'440'000'000)}})})});
        Cerradura c;
        auto p = pagina(*m, c);
        QVERIFY(p);
        QTRY_VERIFY_WITH_TIMEOUT(!p->mirando(), 15000);
        QCOMPARE(corridasDe(QStringLiteral("inventario-mac")).size(), 1);
        // Four parts were sent and three are kept. The total checked below is 2'100'000'000 +
        // 340'000'000 + 12'000'000 = 2'452'000'000, without the 999'000'000 of the folder outside.
        QCOMPARE(p->partes().size(), 3);
        QCOMPARE(p->modeloPartes().rowCount(), 3);
        QCOMPARE(p->findChild<QLabel *>(QStringLiteral("total"))->text(), Formato::tamano(2'452'000'000));
        QVERIFY(!p->findChild<QLabel *>(QStringLiteral("vacio"))->isVisible());
        auto *todas = p->findChild<QPushButton *>(QStringLiteral("todasONinguna"));
        auto *borrar = p->findChild<QPushButton *>(QStringLiteral("borrarMarcado"));
        QCOMPARE(todas->text(), QStringLiteral("Marcarlas todas"));
        QCOMPARE(borrar->text(), QStringLiteral("Borrar lo marcado"));
        QVERIFY(!borrar->isEnabled());

        // Marks: every one, then one taken off, then the two to delete.
        todas->click();
        QCOMPARE(p->marcadas().size(), 3);
        QCOMPARE(todas->text(), QStringLiteral("No marcar ninguna"));
        // Row 2 is the part of 12'000'000 bytes, so the marked total falls from 2'452'000'000 to
        // 2'440'000'000. One missing mark is enough for the other button to offer marking them all
        // again.
        pulsar(*p, 2, &DelegadoParte::rectCasilla);
        QCOMPARE(todas->text(), QStringLiteral("Marcarlas todas"));
        QCOMPARE(p->marcadas(), (QSet<QString>{b + "/Fotos", b + "/Mis datos"}));
        QCOMPARE(p->totalMarcado(), qint64(2'440'000'000));
        QCOMPARE(borrar->text(), "Borrar lo marcado (" + Formato::tamano(2'440'000'000) + ")");
        QVERIFY(borrar->isEnabled());
        QApplication::processEvents();
        QVERIFY(p->grab().save(Capturas::ruta(QStringLiteral("brezal-limpieza.png"))));
        // Larger layouts are captured under a name with their width, such as
        // brezal-limpieza-940.png. The usual size is restored afterwards for the clicks that
        // follow.
        for (const QSize &lado : {QSize(940, 700), QSize(1400, 1000)}) {
            p->resize(lado);
            QApplication::processEvents();
            QVERIFY(p->grab().save(Capturas::ruta(QStringLiteral("brezal-limpieza-%1.png").arg(lado.width()))));
        }
        p->resize(720, 900);
        QApplication::processEvents();

        // The folder button shows the folder; one gone since is not made again.
        pulsar(*p, 1, &DelegadoParte::rectCarpeta);
        QCOMPARE(escritorio->pedidos, QStringList{"mostrar " + b + "/Mis datos"});
        QVERIFY(QDir(b + "/Iconos de apps").removeRecursively());
        pulsar(*p, 2, &DelegadoParte::rectCarpeta);
        QCOMPARE(escritorio->pedidos.size(), 1);
        QVERIFY(!QFileInfo::exists(b + "/Iconos de apps"));

        // The question, then a refused authentication: nothing happens.
        autenticador->resultado = Autenticador::Resultado::Rechazada;
        // Opening the lock may have reached the authenticator already, so the refused attempt is
        // counted from this figure and not from zero.
        const qsizetype preguntas = autenticador->recibidas().size();
        borrar->click();
        QVERIFY(p->confirmandoOrdenador());
        QTRY_VERIFY(pregunta(*p));
        QCOMPARE(pregunta(*p)->text(), QStringLiteral("¿Borrar del ordenador lo marcado?"));
        QCOMPARE(pregunta(*p)->informativeText(), PanelLimpieza::mensajeBorrarDelOrdenador(2, 2'440'000'000));
        botonConTexto(pregunta(*p), QStringLiteral("Borrar del ordenador"))->click();
        QTRY_COMPARE(motivos, QStringList{QStringLiteral("borrar del ordenador lo que has marcado")});
        QTRY_COMPARE(autenticador->recibidas().size(), preguntas + 1);
        // A run that should not happen can only be ruled out after giving it time to start. The
        // marks survive the refusal, so the second attempt below needs no new marking.
        QTest::qWait(300);
        QVERIFY(!p->confirmandoOrdenador());
        QCOMPARE(corridasDe(QStringLiteral("borrar-del-mac")).size(), 0);
        QCOMPARE(p->marcadas().size(), 2);

        // Accepted: the run, the sentence, no marks and a fresh inventory.
        autenticador->resultado = Autenticador::Resultado::Aceptada;
        borrar->click();
        QTRY_VERIFY(pregunta(*p));
        botonConTexto(pregunta(*p), QStringLiteral("Borrar del ordenador"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 1, 15000);
        QCOMPARE(avisos.first(), "Se han borrado 2 carpetas del ordenador y has recuperado " + Formato::tamano(2'440'000'000) + ".");
        const auto borrados = corridasDe(QStringLiteral("borrar-del-mac"));
        QCOMPARE(borrados.size(), 1);
        // The leading :: is needed because the test slot textos() hides the free function of that
        // name inside this class.
        QCOMPARE(::textos(borrados.first().value("argv").toArray()), (QStringList{"borrar-del-mac", "x", b + "/Fotos", b + "/Mis datos"}));
        // Deleting from the computer sets no CONFIRMADO in the environment, unlike erasing the
        // iPhone's library, where candado() expects "SI".
        QVERIFY(!borrados.first().value("entorno").toObject().value("CONFIRMADO").isString());
        // The page looks again by itself after deleting. The fake engine still lists both deleted
        // parts, so the empty marks come from the panel clearing them and not from the pruning of
        // parts that are no longer listed.
        QTRY_COMPARE_WITH_TIMEOUT(corridasDe(QStringLiteral("inventario-mac")).size(), 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!p->mirando(), 15000);
        QVERIFY(p->marcadas().isEmpty());
        QCOMPARE(m->tarea().terminadaBien(), std::optional<bool>(true));
    }

    // Marked parts that went (or became links) while the owner answered are
    // left alone and the person is told; the rest is deleted.
    void marcadasQueSeVanAntesDelSi()
    {
        auto m = modelo();
        QVERIFY(m);
        const QJsonArray partes = inventario(*m);
        const QString b = QFileInfo(m->carpetaBase()).canonicalFilePath();
        motor(partes, {caso("borrar-del-mac", {json({{"tipo", "fin"}, {"borradas", 1}, {"liberado", 5}})})});
        Cerradura c;
        auto p = pagina(*m, c);
        QVERIFY(p);
        QTRY_VERIFY_WITH_TIMEOUT(!p->mirando(), 15000);
        p->marcar(b + "/Fotos", true);
        p->marcar(b + "/Mis datos", true);
        // The folder goes after the question has been answered but before the password is given.
        // The panel must therefore check the disk after the lock, or "Fotos" would still be among
        // the arguments.
        alPedir = [b] { QDir(b + "/Fotos").removeRecursively(); };
        p->pedirBorrarDelOrdenador();
        QTRY_VERIFY(pregunta(*p));
        botonConTexto(pregunta(*p), QStringLiteral("Borrar del ordenador"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(corridasDe(QStringLiteral("borrar-del-mac")).size(), 1, 15000);
        QCOMPARE(::textos(corridasDe(QStringLiteral("borrar-del-mac")).first().value("argv").toArray()),
                 (QStringList{"borrar-del-mac", "x", b + "/Mis datos"}));
        // Only the first notice is compared, since the one for the finished run may have followed
        // it by now.
        QVERIFY(!avisos.isEmpty());
        QCOMPARE(avisos.first(), PanelLimpieza::textoYaNoEstan(1));
    }

    // Space marks the row the keyboard is on, as a click on its box does.
    void marcarConElTeclado()
    {
        auto m = modelo();
        QVERIFY(m);
        motor(inventario(*m));
        Cerradura c;
        auto p = pagina(*m, c);
        QVERIFY(p);
        QTRY_VERIFY_WITH_TIMEOUT(!p->mirando(), 15000);
        QListView &v = p->listaPartes();
        v.setFocus();
        // The current row is set directly, so the test covers Space alone and not moving with the
        // arrows. Row 1 matches partes().at(1), as the model and the list share their order.
        v.setCurrentIndex(p->modeloPartes().index(1));
        QTest::keyClick(&v, Qt::Key_Space);
        QCOMPARE(p->marcadas(), QSet<QString>{p->partes().at(1).ruta});
        QCOMPARE(p->findChild<QPushButton *>(QStringLiteral("borrarMarcado"))->text(),
                 PanelLimpieza::textoBorrarMarcado(p->partes().at(1).bytes));
        QTest::keyClick(&v, Qt::Key_Space);
        QVERIFY(p->marcadas().isEmpty());
    }

    // The red of a destructive button is for when it can act: disabled, it
    // looks disabled.
    void botonRojoSoloSiActua()
    {
        auto m = modelo();
        QVERIFY(m);
        motor(inventario(*m));
        Cerradura c;
        auto p = pagina(*m, c);
        QVERIFY(p);
        QTRY_VERIFY_WITH_TIMEOUT(!p->mirando(), 15000);
        auto *borrar = p->findChild<QPushButton *>(QStringLiteral("borrarMarcado"));
        QVERIFY(!borrar->isEnabled());
        // Two groups of the same palette are compared, so the enabled colour can be checked while
        // the button is still disabled.
        QVERIFY(borrar->palette().color(QPalette::Disabled, QPalette::ButtonText) != Colores::rojo());
        QCOMPARE(borrar->palette().color(QPalette::Active, QPalette::ButtonText), Colores::rojo());
    }

    void sinMotor()
    {
        auto m = modelo();
        QVERIFY(m);
        // The engine is removed after the model is ready but before the page opens. The page then
        // starts no look at all, which is why mirando() is checked at once without waiting, and
        // the refresh button stays usable for another try.
        banco->quitarFalso(QStringLiteral("motor"));
        Cerradura c;
        auto p = pagina(*m, c);
        QVERIFY(p);
        QVERIFY(!p->mirando());
        QCOMPARE(p->motivo(), std::optional<QString>(Tarea::kSinMotor));
        auto *vacio = p->findChild<QLabel *>(QStringLiteral("vacio"));
        QVERIFY(vacio->isVisible());
        QCOMPARE(vacio->text(), Tarea::kSinMotor);
        auto *actualizar = p->findChild<QPushButton *>(QStringLiteral("actualizar"));
        QCOMPARE(actualizar->text(), QStringLiteral("Actualizar"));
        QVERIFY(actualizar->isEnabled());
    }

    // Marks are held by path and kept only while a new inventory still lists that path; an empty
    // or silent answer must leave neither marks nor parts behind.
    void unInventarioNuevoPodaLasMarcas()
    {
        auto m = modelo();
        QVERIFY(m);
        const QJsonArray partes = inventario(*m);
        motor(partes);
        Cerradura c;
        auto p = pagina(*m, c);
        QVERIFY(p);
        QTRY_VERIFY_WITH_TIMEOUT(!p->mirando(), 15000);
        const QString b = QFileInfo(m->carpetaBase()).canonicalFilePath();
        p->marcar(b + "/Fotos", true);
        p->marcar(b + "/Mis datos", true);
        // Elements 1 and 3 are "Mis datos" and "Iconos de apps". "Fotos" is missing from the new
        // list, so of the two marks only "Mis datos" remains.
        motor({partes.at(1), partes.at(3)});
        p->findChild<QPushButton *>(QStringLiteral("actualizar"))->click();
        // The button changes within the click itself, so it is checked before the event loop runs
        // and the answer can arrive.
        QCOMPARE(p->findChild<QPushButton *>(QStringLiteral("actualizar"))->text(), QStringLiteral("Mirando…"));
        QVERIFY(!p->findChild<QPushButton *>(QStringLiteral("actualizar"))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!p->mirando(), 15000);
        QCOMPARE(p->partes().size(), 2);
        QCOMPARE(p->marcadas(), QSet<QString>{b + "/Mis datos"});

        // Nothing kept: the line, and no bottom row.
        motor({});
        p->mirar();
        QTRY_VERIFY_WITH_TIMEOUT(!p->mirando(), 15000);
        auto *vacio = p->findChild<QLabel *>(QStringLiteral("vacio"));
        QVERIFY(vacio->isVisible());
        QCOMPARE(vacio->text(), QStringLiteral("No hay nada guardado todavía."));
        QVERIFY(!p->findChild<QPushButton *>(QStringLiteral("borrarMarcado"))->isVisible());
        QVERIFY(p->marcadas().isEmpty());

        // An engine that says nothing is no word that nothing is kept, nor
        // that the last list still holds.
        motor(partes);
        // The list is filled again first; otherwise the empty list after the silent engine would
        // prove nothing.
        p->mirar();
        QTRY_VERIFY_WITH_TIMEOUT(!p->mirando(), 15000);
        QVERIFY(!p->partes().isEmpty());
        // Set directly on the bench because motor() would add an inventory message, and this case
        // needs a run that ends without one.
        banco->escenario(QStringLiteral("motor"), QJsonArray{caso("inventario-mac", {})});
        p->mirar();
        QTRY_VERIFY_WITH_TIMEOUT(!p->mirando(), 15000);
        QVERIFY(vacio->isVisible());
        QCOMPARE(vacio->text(), ParteGuardada::kSinRespuesta);
        QVERIFY(p->partes().isEmpty());
    }

    // --- The iPhone ------------------------------------------------------------

    void sinIPhoneNiCopia()
    {
        // A locked tile can still be pressed: it answers with the reason and opens no question.
        auto m = modelo(false);
        QVERIFY(m);
        Cerradura c;
        auto p = pagina(*m, c);
        QVERIFY(p);
        QVERIFY(p->findChild<TiraAviso *>(QStringLiteral("sinCopia"))->isVisible());
        auto *todas = tile(p.get(), QStringLiteral("BORRAR TODAS las fotos"));
        QCOMPARE(todas->icono(), QStringLiteral("lock.fill"));
        QCOMPARE(todas->pie(), QStringLiteral("🔒 Bloqueado: primero pon tus fotos a salvo"));
        todas->click();
        QCOMPARE(avisos, QStringList{PanelLimpieza::textoBloqueado()});
        QVERIFY(!p->confirmandoTodo());
        // The unchanged title shows that no task was started by the recover tile, and the count of
        // notices below shows that it adds none either.
        const QString titulo = m->tarea().titulo();
        tile(p.get(), QStringLiteral("Recuperar mis fotos"))->click();
        QTest::qWait(200);
        QCOMPARE(corridasDe(QStringLiteral("recuperar-carrete")).size(), 0);
        QCOMPARE(m->tarea().titulo(), titulo);
        QCOMPARE(avisos.size(), 1);
        QVERIFY(p->grab().save(Capturas::ruta(QStringLiteral("brezal-limpieza-sin-iphone.png"))));
    }

    void recuperarConLaCopiaDeOtroSinIPhone()
    {
        auto m = modelo(false);
        QVERIFY(m);
        // A folder named after the iPhone with a Manifest.db inside is what counts as a backup
        // here; the table of candado() shows that Info.plist alone does not.
        banco->escribirFichero(m->carpetaCopias() + "/" + kOtro + "/Manifest.db", "x");
        QVERIFY(EsperaDelModelo::copiasLeidas(*m));
        Cerradura c;
        auto p = pagina(*m, c);
        QVERIFY(p);
        QVERIFY(!p->findChild<TiraAviso *>(QStringLiteral("sinCopia"))->isVisible());
        tile(p.get(), QStringLiteral("Recuperar mis fotos"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(corridasDe(QStringLiteral("recuperar-carrete")).size(), 1, 15000);
        // The run names the owner of the backup, the backup's folder and a destination under the
        // base folder, so recovering works with no iPhone connected.
        QCOMPARE(::textos(corridasDe(QStringLiteral("recuperar-carrete")).first().value("argv").toArray()),
                 (QStringList{"recuperar-carrete", kOtro, m->carpetaCopias() + "/" + kOtro,
                              m->carpetaBase() + "/Fotos recuperadas"}));
        // Erasing still needs an iPhone of its own with its backup.
        QCOMPARE(tile(p.get(), QStringLiteral("BORRAR TODAS las fotos"))->icono(), QStringLiteral("lock.fill"));
    }

    // With a backup here and no iPhone, the iPhone's tiles say to connect it
    // rather than do nothing or claim there is no backup.
    void sinIPhone_data()
    {
        QTest::addColumn<bool>("conCopia");
        QTest::addColumn<QString>("baldosa");
        QTest::addColumn<QString>("aviso");
        // For erasing everything, a missing backup is reported before a missing iPhone; for
        // freeing space, the answer is to connect the iPhone in both cases.
        QTest::newRow("borrar todo, con copia") << true << "BORRAR TODAS las fotos" << Modelo::kConectaElIPhone;
        QTest::newRow("borrar todo, sin copia") << false << "BORRAR TODAS las fotos" << PanelLimpieza::textoBloqueado();
        QTest::newRow("liberar, con copia") << true << "Borrar lo que ya está copiado" << Modelo::kConectaElIPhone;
        QTest::newRow("liberar, sin copia") << false << "Borrar lo que ya está copiado" << Modelo::kConectaElIPhone;
    }

    void sinIPhone()
    {
        QFETCH(bool, conCopia);
        QFETCH(QString, baldosa);
        QFETCH(QString, aviso);
        auto m = modelo(false);
        QVERIFY(m);
        if (conCopia)
            banco->escribirFichero(m->carpetaCopias() + "/" + kOtro + "/Manifest.db", "x");
        // Awaited even when no backup was written, so that the page decides on a finished reading
        // and not on one still under way.
        QVERIFY(EsperaDelModelo::copiasLeidas(*m));
        Cerradura c;
        auto p = pagina(*m, c);
        QVERIFY(p);
        tile(p.get(), baldosa)->click();
        QCOMPARE(avisos, QStringList{aviso});
        QVERIFY(!p->confirmandoTodo());
        QTest::qWait(200);
        QCOMPARE(corridasDe(QStringLiteral("liberar")).size(), 0);
    }

    // The erase question is about one iPhone: another selected before the
    // tap, or while the owner answers, stops it with a sentence.
    void borrarTodoEnOtroIPhone_data()
    {
        QTest::addColumn<bool>("trasLaContrasena");
        QTest::newRow("al pulsar") << false;
        QTest::newRow("tras la contraseña") << true;
    }

    void borrarTodoEnOtroIPhone()
    {
        QFETCH(bool, trasLaContrasena);
        auto m = modelo(true, true);
        QVERIFY(m);
        // With two iPhones connected the choice is made explicit, and the backup written below
        // belongs to the chosen one, which unlocks the tile.
        m->elegir(kUdid);
        const QString ruta = m->carpetaCopias() + "/" + kUdid + "/Manifest.db";
        banco->escribirFichero(ruta, "x");
        QVERIFY(EsperaDelModelo::copiasLeidas(*m));
        motor({}, {caso("borrar-biblioteca-fotos", {json({{"tipo", "fin"}, {"borrados", 1}})})});
        Cerradura c;
        auto p = pagina(*m, c);
        QVERIFY(p);
        tile(p.get(), QStringLiteral("BORRAR TODAS las fotos"))->click();
        QTRY_VERIFY(pregunta(*p));
        QCOMPARE(pregunta(*p)->text(), QStringLiteral("¿Borrar TODAS las fotos del iPhone «Ana», sin dejar rastro?"));
        auto *borrar = botonConTexto(pregunta(*p), QStringLiteral("Borrarlo todo"));
        // A std::function must be copyable, so it cannot own the unique_ptr. The raw pointer holds
        // because the hook fires only while this test, and so its model, is alive.
        Modelo *modeloCrudo = m.get();
        if (trasLaContrasena)
            alPedir = [modeloCrudo] { modeloCrudo->elegir(kOtro); };
        else
            m->elegir(kOtro);
        borrar->click();
        // The expected sentence is asked of the model after the other iPhone is selected. If the
        // model had none, value_or() would give an empty text and the comparison would fail.
        QTRY_COMPARE(avisos, QStringList{m->otroIPhone(kUdid, QStringLiteral("Ana")).value_or(QString())});
        QVERIFY(avisos.first().contains(QStringLiteral("«Ana»")));
        // No reason is recorded when the change is noticed at the press, before the password; one
        // is recorded when it happens during the prompt and is noticed afterwards.
        QCOMPARE(motivos.size(), trasLaContrasena ? 1 : 0);
        QTest::qWait(300);
        QCOMPARE(corridasDe(QStringLiteral("borrar-biblioteca-fotos")).size(), 0);
    }

    void candado_data()
    {
        QTest::addColumn<QString>("fichero");   // written under the backups folder
        QTest::addColumn<QByteArray>("estado"); // its Status.plist, when not empty
        QTest::addColumn<bool>("abierto");
        QTest::newRow("sin copia") << "" << QByteArray() << false;
        QTest::newRow("copia de otro iPhone") << kOtro + "/Manifest.db" << QByteArray() << false;
        QTest::newRow("Info.plist sin Manifest.db") << kUdid + "/Info.plist" << QByteArray() << false;
        QTest::newRow("copia completa") << kUdid + "/Manifest.db" << QByteArray() << true;
        // A status that is no plist leaves the backup not known: nothing is
        // wiped on it, and the page says why.
        QTest::newRow("estado dañado") << kUdid + "/Manifest.db" << QByteArray("bplist00 cortado") << false;
    }

    // Ties the lock on the erase tile to the connected iPhone's own backup: it opens only for the
    // complete one, and each other row must end in a notice with no question.
    void candado()
    {
        QFETCH(QString, fichero);
        QFETCH(QByteArray, estado);
        QFETCH(bool, abierto);
        auto m = modelo();
        QVERIFY(m);
        if (!fichero.isEmpty()) {
            const QString ruta = m->carpetaCopias() + "/" + fichero;
            banco->escribirFichero(ruta, "x");
            // Dated three days before the bench's clock, which gives the 3 expected from
            // diasDeSuCopia() and the "de hace 3 días" in the question.
            banco->ponerFechaModificacion(ruta, banco->hora().addDays(-3));
        }
        const QString status = m->carpetaCopias() + "/" + kUdid + "/Status.plist";
        if (!estado.isEmpty())
            banco->escribirFichero(status, estado);
        QVERIFY(EsperaDelModelo::copiasLeidas(*m));
        motor({}, {caso("borrar-biblioteca-fotos",
                        {json({{"tipo", "fin"}, {"borrados", 9}, {"quedan_fotos", 0}, {"quedan_miniaturas", 0}, {"lista_borrada", true}})})});
        Cerradura c;
        auto p = pagina(*m, c);
        QVERIFY(p);
        QCOMPARE(PanelLimpieza::diasDeSuCopia(*m), abierto ? std::optional<int>(3) : std::nullopt);
        auto *todas = tile(p.get(), QStringLiteral("BORRAR TODAS las fotos"));
        QCOMPARE(todas->icono(), abierto ? QStringLiteral("photo.badge.arrow.down.fill") : QStringLiteral("lock.fill"));
        todas->click();
        if (!abierto) {
            // Only the row with a damaged status uses this text; the other locked rows expect the
            // general sentence, as there is nothing unreadable to explain.
            const QString porQue =
                QStringLiteral("No he podido leer el estado de la copia de seguridad (%1): está dañado.").arg(status);
            QCOMPARE(avisos, QStringList{estado.isEmpty() ? PanelLimpieza::textoBloqueado()
                                                          : PanelLimpieza::textoBloqueadoSinSaber(porQue)});
            QVERIFY(!p->confirmandoTodo());
            // The question would open a moment after the click, so its absence is checked after a
            // short wait.
            QTest::qWait(100);
            QVERIFY(!pregunta(*p));
            return;
        }
        QVERIFY(p->confirmandoTodo());
        QTRY_VERIFY(pregunta(*p));
        QCOMPARE(pregunta(*p)->text(), QStringLiteral("¿Borrar TODAS las fotos del iPhone «Ana», sin dejar rastro?"));
        QVERIFY(pregunta(*p)->informativeText().contains(QStringLiteral("Tienes copia de seguridad en el ordenador (de hace 3 días)")));
        QVERIFY(p->grab().save(Capturas::ruta(QStringLiteral("brezal-limpieza-borrar-todo.png"))));
        botonConTexto(pregunta(*p), QStringLiteral("Borrarlo todo"))->click();
        QTRY_COMPARE(motivos, QStringList{QStringLiteral("borrar TODAS las fotos de tu iPhone")});
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 1, 15000);
        // The 9 comes from `borrados` in the engine's closing message.
        QVERIFY(avisos.first().startsWith(QStringLiteral("Listo: 9 archivos borrados.")));
        const auto corridas = corridasDe(QStringLiteral("borrar-biblioteca-fotos"));
        QCOMPARE(corridas.size(), 1);
        // The erase run receives only the iPhone's identifier. The backup decides whether the tile
        // is unlocked but is not passed on.
        QCOMPARE(::textos(corridas.first().value("argv").toArray()), (QStringList{"borrar-biblioteca-fotos", kUdid}));
        QCOMPARE(corridas.first().value("entorno").toObject().value("CONFIRMADO").toString(), QStringLiteral("SI"));
    }
};

// Supplies main() with an application object for the widgets. The .moc file is included after it
// because a Q_OBJECT class defined in a .cpp needs its generated code in the same translation
// unit.
QTEST_MAIN(PruebaPanelLimpieza)
#include "tst_panellimpieza.moc"
