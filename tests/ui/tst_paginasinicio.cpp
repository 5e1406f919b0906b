#include "Capturas.h"
#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "Esperas.h"

#include "core/Formato.h"
#include "core/Llavero.h"
#include "core/Modelo.h"
#include "platform/Autenticador.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/TiraAviso.h"
#include "ui/vistas/paginas/ConfirmarLiberar.h"
#include "ui/vistas/paginas/PanelEspacio.h"
#include "ui/vistas/paginas/PanelResumen.h"
#include "ventana/paginas/PanelControl.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <QCoro/QCoroSignal>

#include <atomic>
#include <memory>

namespace {

const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kB = QStringLiteral("00008120-000B2C3D4E5F6071");
const QString kMotor = QStringLiteral("motor");

// Sets just the identifier and the name; the other fields keep the defaults of IPhoneFalso. Tests
// that need a locked, encrypting or nearly full iPhone change the returned copy before passing it
// to arrancar.
IPhoneFalso iphone(const QString &udid, const QString &nombre)
{
    IPhoneFalso i;
    i.udid = udid;
    i.nombre = nombre;
    return i;
}

// One entry of the engine's script: the leading arguments it is for, and the steps to play. The
// prefix {"liberar"} is enough for a call that goes on with an iPhone and a folder.
QJsonObject caso(const QStringList &prefijo, const QJsonArray &pasos)
{
    return {{"prefijo", QJsonArray::fromStringList(prefijo)}, {"pasos", pasos}};
}

QJsonObject json(const QJsonObject &o)
{
    return {{"json", o}};
}

// What the fake engine answers: the network facts every search asks for, a
// free-space plan of `aBorrar` files, and whatever the test adds first.
QJsonArray motorCon(qint64 aBorrar, const QJsonArray &antes = {})
{
    // The test's own cases stay ahead of the two standard ones, which are appended to this copy.
    QJsonArray casos = antes;
    casos.append(caso({"red"}, {json({{"tipo", "red"}, {"operador", "Movistar"}, {"wifi_on", true}})}));
    // The byte count needs its LL suffix: 2'500'000'000 does not fit in an int, and where the
    // plain literal would be a long, QJsonValue has no constructor for exactly that type and the
    // choice would be ambiguous.
    casos.append(caso({"liberar"}, {json({{"tipo", "plan"}, {"a_borrar", aBorrar}, {"se_quedan", 7}, {"bytes", 2'500'000'000LL}})}));
    return casos;
}

// Authenticates as the test says; called from the thread pool.
class AutenticadorGuionado : public Autenticador
{
public:
    // Atomic because comprobar reads it on a pool thread while the object belongs to the test
    // thread. It starts as accepted so that arrancar can open the lock.
    std::atomic<Resultado> resultado{Resultado::Aceptada};
    bool configurada() override { return true; }
    Resultado comprobar(const QString &) override { return resultado; }
};

// Looks only at visible message boxes, so one that is closed but not yet destroyed counts as gone.
// That lets the same call be polled both for a dialog appearing and for it going away. Null means
// that none is open.
QMessageBox *dialogoAbierto()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QMessageBox *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// The caption must match exactly. The result is null when no button has that text, and most
// callers click it straight away, so a caption changed in the program has to be changed here too.
QPushButton *boton(QMessageBox *d, const QString &texto)
{
    for (QAbstractButton *b : d->buttons())
        if (b->text() == texto)
            return qobject_cast<QPushButton *>(b);
    return nullptr;
}

// The search goes through the whole widget tree below the given one, so a page or the frame around
// it will do. Titles are compared exactly and the first match wins; with no match the result is
// null.
BotonGrande *baldosa(QWidget *pagina, const QString &titulo)
{
    for (BotonGrande *b : pagina->findChildren<BotonGrande *>())
        if (b->titulo() == titulo)
            return b;
    return nullptr;
}

QString informativo(QMessageBox *d)
{
    return d->informativeText();
}

} // namespace

// Fixture and tests in one object. QtTest runs the private slots in the order they are declared,
// pairs each with the slot of the same name ending in _data, and calls init and cleanup around
// each data row, so no row sees the state of the one before.
class PruebaPaginasInicio : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // Lets a held password question go on. It matters only while esperar is true; see pregunta.
    void contestar();

private:
    // Declared ahead of the model, the lock and the frame, so it would outlive them even if
    // cleanup had not run: members are destroyed in reverse order. cleanup keeps to the same
    // order.
    std::unique_ptr<Banco> banco;
    // Shared with Llavero. The test keeps its own pointer to plant secrets without going through
    // the program.
    std::shared_ptr<AlmacenEnMemoria> almacen;
    std::shared_ptr<AutenticadorGuionado> autenticador;
    std::unique_ptr<Modelo> m;
    std::unique_ptr<Cerradura> cerradura;
    std::unique_ptr<QWidget> marco;
    // Notices the pages gave, in order. Tests compare the whole list, so a notice given twice
    // fails as surely as a missing one.
    QStringList avisos;
    // One reason for each time the password was asked for. An empty list is the proof that a
    // refusal came before the question.
    QStringList motivos;
    // What the owner types. No value stands for a cancelled question.
    std::optional<QString> respuesta = QStringLiteral("buena");
    // When true, the question stays open until contestar is emitted, which gives a test time to
    // change things behind it.
    bool esperar = false;

    // Calls for the network facts are left out because the model makes them by itself after a
    // search. Counting them would make the expected numbers depend on timing rather than on what
    // the page started.
    QList<QJsonObject> motorSinRed() const
    {
        QList<QJsonObject> r;
        for (const QJsonObject &l : banco->llamadas(kMotor))
            if (l.value("argv").toArray().first().toString() != QLatin1String("red"))
                r << l;
        return r;
    }

    static QStringList argv(const QJsonObject &llamada)
    {
        QStringList lista;
        for (const QJsonValue &v : llamada.value("argv").toArray())
            lista << v.toString();
        return lista;
    }

    // Plan and deletion share the same arguments, so this entry of the recorded environment is
    // what tells them apart: null for a plan, "SI" for the real thing.
    static QJsonValue confirmado(const QJsonObject &llamada)
    {
        return llamada.value("entorno").toObject().value("CONFIRMADO");
    }

    // A model that has merged its first search and read the network facts it
    // reads after it, and an open lock.
    void arrancar(const QList<IPhoneFalso> &iphones)
    {
        // The iPhones have to be there before the model is built, or its first search would find
        // nothing.
        banco->conectarIPhones(iphones);
        m = std::make_unique<Modelo>();
        // Attached right after construction, before the event loop runs again, so the end of the
        // first search cannot slip by unseen.
        QSignalSpy busqueda(m.get(), &Modelo::busquedaTerminada);
        // The leading :: is needed: inside this class the plain name esperar is the bool member,
        // which hides the function from Esperas.h.
        QVERIFY(::esperar(busqueda));
        // With no iPhone there is no answer about the network to wait for, so this wait would just
        // run out.
        if (!iphones.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(m->red().has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 10000);
        cerradura = std::make_unique<Cerradura>();
        cerradura->abrir();
        QTRY_VERIFY(cerradura->abierta());
        // Opening the lock and the first search may have left reasons and calls behind. Both
        // records are emptied last, so a test can expect exact counts starting from zero.
        motivos.clear();
        banco->olvidarLlamadas();
    }

    // The reason is noted before the wait, so a test that sees it in motivos knows the question is
    // open and held. The answer is read after the wait, so respuesta may still be changed in the
    // meantime.
    Cerradura::PedirContrasena pregunta()
    {
        return [this](QString motivo) -> QCoro::Task<std::optional<QString>> {
            motivos << motivo;
            if (esperar)
                co_await qCoro(this, &PruebaPaginasInicio::contestar);
            co_return respuesta;
        };
    }

    PanelControl::Avisar avisar()
    {
        return [this](const QString &t) { avisos << t; };
    }

    // The page in a frame of the window's width, shown.
    template<typename Pagina>
    Pagina *mostrar(Pagina *pagina)
    {
        // Replacing the frame destroys the previous one together with its page, so a page pointer
        // from an earlier call must not be used afterwards. The new page was already built by the
        // caller, so for a moment both exist.
        marco = std::make_unique<QWidget>();
        marco->setAutoFillBackground(true);
        auto *pila = new QVBoxLayout(marco.get());
        pila->setContentsMargins(28, 28, 28, 28);
        // The layout hands the page over to the frame, which owns it from here on; nobody else
        // deletes it.
        pila->addWidget(pagina);
        pila->addStretch();
        marco->resize(760, 560);
        marco->show();
        // Delivers the show and layout events now, so that visibility, positions and clicks are
        // meaningful as soon as the page is returned.
        QApplication::processEvents();
        return pagina;
    }

    // By default no other sheets exist and there is nothing to show for a password request, which
    // is the barest page a window can build.
    PanelResumen *resumen(QSet<Hoja> hojas = {}, PanelResumen::HojaClave hojaClave = {})
    {
        return mostrar(new PanelResumen(*m, *cerradura, avisar(), [] {}, std::move(hojas), std::move(hojaClave)));
    }

    // The frame is cut to the height its content asks for, so the picture has no empty band below.
    // Events are processed before reading that height, so late text changes count, and again after
    // resizing, so the layout is settled when it is grabbed.
    void guardar(const QString &nombre)
    {
        QApplication::processEvents();
        marco->resize(marco->width(), marco->sizeHint().height());
        QApplication::processEvents();
        const QString ruta = Capturas::ruta(nombre);
        QVERIFY2(marco->grab().save(ruta), qPrintable(ruta));
    }

private Q_SLOTS:
    void initTestCase() { Tema::aplicar(*qApp); }

    // The store, the authenticator, the password question and the diary are reached through static
    // functions and so are shared by the whole process. They are set up afresh here, and the
    // scripted engine is in place before arrancar builds a model that could call it.
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        autenticador = std::make_shared<AutenticadorGuionado>();
        Autenticador::ponerActual(autenticador);
        respuesta = QStringLiteral("buena");
        esperar = false;
        Cerradura::ponerPedirContrasena(pregunta());
        avisos.clear();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), kMotor});
        // Five files to delete by default, so that freeing space leads to a dialog. A test that
        // wants another script replaces this one before arrancar.
        banco->escenario(kMotor, motorCon(5));
    }

    void cleanup()
    {
        // A dialog left open by a failed check must not outlive its page.
        if (QMessageBox *d = dialogoAbierto())
            d->reject();
        // The page goes first because it was built on references to the lock and the model. The
        // shared hooks are cleared only when none of the three is left to use them, and the test
        // bench goes last.
        marco.reset();
        cerradura.reset();
        m.reset();
        Cerradura::ponerPedirContrasena(nullptr);
        Autenticador::ponerActual(nullptr);
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // --- Texts ----------------------------------------------------------------

    void mensajesDeLiberar_data()
    {
        QTest::addColumn<bool>("inicio");
        QTest::addColumn<qint64>("archivos");
        QTest::addColumn<qint64>("sinCopiar");
        QTest::addColumn<QString>("mensaje");
        // Taken from the formatter itself, so these rows pin the sentences and not the way a size
        // is written.
        const QString tam = Formato::tamano(2'500'000'000);
        const QString fijo = QStringLiteral("\n\nTodos están ya copiados en el ordenador, comprobados uno a uno por nombre y tamaño.");
        QTest::newRow("inicio, todo copiado") << true << qint64(312) << qint64(0)
                                              << QStringLiteral("Se borrarán 312 archivos del iPhone y recuperarás ") + tam + "." + fijo;
        QTest::newRow("inicio, siete sin copiar")
            << true << qint64(312) << qint64(7)
            << QStringLiteral("Se borrarán 312 archivos del iPhone y recuperarás ") + tam + "." + fijo
                   + QStringLiteral("\n\nOtros 7 se quedan en el iPhone porque NO están copiados.");
        // Pins that the count is written plainly: 12000 archivos, not 12.000, whatever the locale
        // would do.
        QTest::newRow("inicio, sin separador de miles")
            << true << qint64(12000) << qint64(0)
            << QStringLiteral("Se borrarán 12000 archivos del iPhone y recuperarás ") + tam + "." + fijo;
        QTest::newRow("espacio, todo copiado") << false << qint64(12) << qint64(0)
                                               << QStringLiteral("Se borrarán 12 archivos y recuperarás ") + tam + ".";
        QTest::newRow("espacio, tres sin copiar")
            << false << qint64(12) << qint64(3)
            << QStringLiteral("Se borrarán 12 archivos y recuperarás ") + tam
                   + QStringLiteral(".\n\nOtros 3 se quedan porque NO están copiados.");
        QTest::newRow("espacio, miles") << false << qint64(12000) << qint64(1500)
                                        << QStringLiteral("Se borrarán 12000 archivos y recuperarás ") + tam
                                               + QStringLiteral(".\n\nOtros 1500 se quedan porque NO están copiados.");
    }

    // Both pages word the same plan differently. With 12 files and 3 not copied, PanelEspacio must
    // say "Se borrarán 12 archivos" and add "Otros 3 se quedan"; with 0 not copied that second
    // paragraph is missing. The folder and the owner's name are in the plan but not in either
    // text.
    void mensajesDeLiberar()
    {
        QFETCH(bool, inicio);
        QFETCH(qint64, archivos);
        QFETCH(qint64, sinCopiar);
        QFETCH(QString, mensaje);
        const PlanLiberar plan{archivos, sinCopiar, 2'500'000'000, kA, QStringLiteral("/f"), QStringLiteral("Ana")};
        QCOMPARE(inicio ? PanelResumen::mensajeLiberar(plan) : PanelEspacio::mensajeLiberar(plan), mensaje);
    }

    void avisoDeEspacio_data()
    {
        QTest::addColumn<std::optional<qint64>>("libres");
        QTest::addColumn<bool>("hay");
        // The limit is 5'000'000'000 bytes and is itself enough: 4'999'999'999 warns and one byte
        // more does not. Counting in units of 1024 would put the limit at 5'368'709'120 and make
        // the next row fail.
        QTest::newRow("un byte bajo 5 GB") << std::optional<qint64>(4'999'999'999) << true;
        QTest::newRow("justo 5 GB") << std::optional<qint64>(5'000'000'000) << false;
        QTest::newRow("5 GiB no es poco") << std::optional<qint64>(5'368'709'120) << false;
        QTest::newRow("casi nada") << std::optional<qint64>(0) << true;
        // An unknown amount is not the same as zero: nothing is said about it, while a known 0
        // does warn.
        QTest::newRow("sin dato") << std::optional<qint64>() << false;
    }

    void avisoDeEspacio()
    {
        QFETCH(std::optional<qint64>, libres);
        QFETCH(bool, hay);
        const std::optional<QString> aviso = PanelEspacio::avisoEspacio(libres);
        QCOMPARE(aviso.has_value(), hay);
        // Both values can be read here: the comparison above has already ended the test if the
        // warning is missing, and the rows that expect one all carry an amount.
        if (hay)
            QCOMPARE(*aviso, QStringLiteral("Te quedan ") + Formato::tamano(*libres)
                                 + QStringLiteral(" libres en el iPhone. Por debajo de 5 GB empieza a dar problemas."));
    }

    void textoDeRepetidas_data()
    {
        QTest::addColumn<qint64>("cuantas");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("texto");
        // Zero has a sentence of its own and one takes the singular, so the three rows cover the
        // three wordings: none, "1 repetido" and "12345 repetidos".
        QTest::newRow("ninguna") << qint64(0) << qint64(0) << QStringLiteral("No hay ninguna repetida.");
        QTest::newRow("una, en singular")
            << qint64(1) << qint64(3'000'000)
            << QStringLiteral("1 repetido, ") + Formato::tamano(3'000'000) + " de más.";
        QTest::newRow("muchas, sin separador") << qint64(12345) << qint64(40'000'000'000)
                                               << QStringLiteral("12345 repetidos, ") + Formato::tamano(40'000'000'000) + " de más.";
    }

    void textoDeRepetidas()
    {
        QFETCH(qint64, cuantas);
        QFETCH(qint64, bytes);
        QFETCH(QString, texto);
        QCOMPARE(PanelEspacio::textoRepetidas(cuantas, bytes), texto);
    }

    // --- Tiles ---------------------------------------------------------------

    void baldosas_data()
    {
        QTest::addColumn<QString>("pagina");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<bool>("conIPhone");
        // The engine's arguments after the launch prefix; "{udid}", "{fotos}"
        // and "{informes}" stand for the selected iPhone and its folders. Empty:
        // the engine is not started.
        QTest::addColumn<QStringList>("esperado");

        // Five tiles, each with and without an iPhone, make ten rows; the two for the search of
        // repeated photos are added by hand below because they expect the same call either way.
        for (bool con : {true, false}) {
            const char *sufijo = con ? ", con iPhone" : ", sin iPhone";
            // Without an iPhone the expected arguments are dropped, and an empty list is how
            // baldosas knows that the engine must stay idle. Titles are read as UTF-8 because they
            // carry accents.
            const auto fila = [&](const char *pagina, const char *titulo, QStringList esperado) {
                QTest::addRow("%s: %s%s", pagina, titulo, sufijo)
                    << QString::fromLatin1(pagina) << QString::fromUtf8(titulo) << con << (con ? esperado : QStringList());
            };
            fila("resumen", "Copiar fotos y vídeos", {"copiar", "{udid}", "{fotos}"});
            fila("resumen", "Liberar espacio", {"liberar", "{udid}", "{fotos}"});
            fila("espacio", "Liberar espacio", {"liberar", "{udid}", "{fotos}"});
            fila("control", "Mi fondo de pantalla", {"fondo", "{udid}", "{informes}/fondo-de-pantalla.png"});
            fila("control", "Informe para PDF", {"informe-salud", "{udid}", "{informes}/informe-del-iphone.html"});
        }
        // The photo folder is this computer's: searched with or without an iPhone.
        QTest::addRow("espacio: Buscar repetidas, con iPhone")
            << QStringLiteral("espacio") << QStringLiteral("Buscar repetidas") << true
            << QStringList{"duplicados", "x", "{fotos}"};
        // The "x" sits where the other commands carry the iPhone's identifier, and it is the same
        // in both rows.
        QTest::addRow("espacio: Buscar repetidas, sin iPhone")
            << QStringLiteral("espacio") << QStringLiteral("Buscar repetidas") << false
            << QStringList{"duplicados", "x", "{fotos}"};
    }

    // Clicks one tile and compares the single call it makes with the row. The placeholders are
    // filled in here and not in the data function, because the folders are known only once the
    // model exists.
    void baldosas()
    {
        QFETCH(QString, pagina);
        QFETCH(QString, titulo);
        QFETCH(bool, conIPhone);
        QFETCH(QStringList, esperado);
        arrancar(conIPhone ? QList<IPhoneFalso>{iphone(kA, QStringLiteral("Ana"))} : QList<IPhoneFalso>{});
        QWidget *p = pagina == QLatin1String("resumen")   ? static_cast<QWidget *>(resumen())
                     : pagina == QLatin1String("espacio") ? static_cast<QWidget *>(mostrar(new PanelEspacio(*m, *cerradura, avisar(), {})))
                                                          : static_cast<QWidget *>(mostrar(new PanelControl(*m, *cerradura, avisar())));
        const QString fotos = m->carpetaFotos();
        const QString informes = m->carpetaBase() + QStringLiteral("/Informes");
        BotonGrande *b = baldosa(p, titulo);
        QVERIFY(b);
        // Holds without an iPhone too: the tile can be pressed and simply starts nothing.
        QVERIFY(b->isEnabled());
        QVERIFY(!b->peligroso());
        b->click();
        if (esperado.isEmpty()) {
            // There is no signal for a call that is not made, so the test gives a wrong one time
            // to show up.
            QTest::qWait(400);
            QVERIFY(motorSinRed().isEmpty());
            QVERIFY(!m->tarea().enMarcha());
            return;
        }
        // Waits for exactly one call, so a tile that started two commands together would not pass
        // unnoticed for long: the list is read again below.
        QTRY_COMPARE_WITH_TIMEOUT(motorSinRed().size(), 1, 10000);
        for (QString &a : esperado)
            a.replace(QStringLiteral("{udid}"), kA).replace(QStringLiteral("{fotos}"), fotos).replace(QStringLiteral("{informes}"), informes);
        QCOMPARE(argv(motorSinRed().first()), esperado);
        // Nothing a tile starts by itself is confirmed: plans only plan.
        QVERIFY(confirmado(motorSinRed().first()).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 10000);
        // These two commands write into the reports folder, so it must exist by the time they have
        // finished.
        if (titulo == QLatin1String("Mi fondo de pantalla") || titulo == QLatin1String("Informe para PDF"))
            QVERIFY(QFileInfo(informes).isDir());
    }

    // Tiles whose sheet belongs to a view that is not there are shown and
    // cannot be pressed; "Mis apps" and the reports come alive with their
    // sheets; the battery tile works.
    void baldosasSinSuHoja()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))});
        // Built without a frame and never shown, since only the state of the tiles matters; with
        // no parent to own it, it is deleted by hand.
        auto *control = new PanelControl(*m, *cerradura, avisar());
        QVERIFY(baldosa(control, QStringLiteral("Salud de la batería"))->isEnabled());
        QVERIFY(baldosa(control, QStringLiteral("Prepararlo para vender"))->isEnabled());
        QStringList peligrosas;
        for (BotonGrande *b : control->findChildren<BotonGrande *>())
            if (b->peligroso())
                peligrosas << b->titulo();
        // The comparison covers the order of the tiles as well as which ones are marked.
        QCOMPARE(peligrosas, (QStringList{"Reiniciar el iPhone", "Apagar el iPhone"}));
        delete control;

        auto *espacio = new PanelEspacio(*m, *cerradura, avisar(), {});
        QVERIFY(!baldosa(espacio, QStringLiteral("Qué ocupa cada cosa"))->isEnabled());
        delete espacio;
        espacio = new PanelEspacio(*m, *cerradura, avisar(), {Hoja::informe});
        QVERIFY(baldosa(espacio, QStringLiteral("Qué ocupa cada cosa"))->isEnabled());
        delete espacio;

        PanelResumen *sin = resumen();
        QVERIFY(!baldosa(sin, QStringLiteral("Mis apps"))->isEnabled());
        QVERIFY(!baldosa(sin, QStringLiteral("Cómo está todo"))->isEnabled());
        // Counts how often the page asks for the apps view, through the callback that resumen
        // leaves empty.
        int vistas = 0;
        // This replaces the frame, so the page in sin is gone from here on.
        auto *con = mostrar(new PanelResumen(*m, *cerradura, avisar(), [&vistas] { ++vistas; }, {Hoja::apps, Hoja::informe}, {}));
        QVERIFY(baldosa(con, QStringLiteral("Cómo está todo"))->isEnabled());
        // An app list already loaded is not loaded again.
        m->ponerApps({AppIPhone{}});
        baldosa(con, QStringLiteral("Mis apps"))->click();
        QCOMPARE(vistas, 1);
        QVERIFY(!m->cargandoApps());
    }

    // The lock is checked right after the click with no waiting: locking has to take effect at
    // once.
    void bloquear()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))});
        PanelResumen *p = resumen();
        QVERIFY(cerradura->abierta());
        baldosa(p, QStringLiteral("Bloquear"))->click();
        QVERIFY(!cerradura->abierta());
    }

    // The caption follows the secret store at each change of the model.
    void pieDeLaCopia()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))});
        // Planted under the iPhone's identifier before the page is built, so the page's first look
        // at the store already finds it.
        almacen->poner(QStringLiteral("es.brezal.copia"), kA, "secreto");
        PanelResumen *p = resumen();
        BotonGrande *copia = baldosa(p, QStringLiteral("Copia de seguridad"));
        // The page looks the password up in the background; until it has finished, the caption may
        // not yet reflect the store.
        QTRY_VERIFY(!p->mirandoClave());
        QCOMPARE(copia->pie(), QStringLiteral("Cifrada"));
        Llavero::borrar(kA);
        // Emitted by hand, because the secret was removed behind the model's back and the page
        // looks again when the model says it has changed.
        Q_EMIT m->cambiado();
        // The iPhone has not said whether it encrypts: not "no".
        QTRY_COMPARE(copia->pie(), QStringLiteral("Aún no sé si va cifrada"));
    }

    // --- The backup-password sheet -----------------------------------------

    // An iPhone that encrypts its backups has them called encrypted, with a
    // password kept here or not; one that does not, unencrypted.
    void pieSegunElIPhone_data()
    {
        QTest::addColumn<QString>("cifra");
        QTest::addColumn<bool>("conClave");
        QTest::addColumn<QString>("pie");
        QTest::newRow("cifra, sin contraseña guardada") << QStringLiteral("true") << false << QStringLiteral("Cifrada");
        QTest::newRow("no cifra, con contraseña guardada") << QStringLiteral("false") << true
                                                          << QStringLiteral("Sin cifrar todavía");
        // Locked: it does not say, and with no password kept nothing is
        // said for it.
        QTest::newRow("no lo dice, sin contraseña guardada") << QString() << false
                                                            << QStringLiteral("Aún no sé si va cifrada");
    }

    // What the iPhone says outweighs what is kept here: "false" with a stored password still reads
    // "Sin cifrar todavía". An empty cifra makes the iPhone a locked one, which gives no answer.
    void pieSegunElIPhone()
    {
        QFETCH(QString, cifra);
        QFETCH(bool, conClave);
        QFETCH(QString, pie);
        IPhoneFalso i = iphone(kA, QStringLiteral("Ana"));
        i.cifra = cifra;
        i.bloqueado = cifra.isEmpty();
        arrancar({i});
        // Waited for only when an answer is due; for the locked iPhone the value would never
        // arrive.
        if (!cifra.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(m->cifraLasCopias().has_value(), kEsperaMaxima);
        if (conClave)
            almacen->poner(QStringLiteral("es.brezal.copia"), kA, "secreto");
        PanelResumen *p = resumen();
        BotonGrande *copia = baldosa(p, QStringLiteral("Copia de seguridad"));
        QTRY_VERIFY(!p->mirandoClave());
        QCOMPARE(copia->pie(), pie);
        // Two window sizes, for the pictures alone. The name joins answer and width: "true" at 940
        // gives resumen-true-940.png, and the locked iPhone at 1400 gives
        // resumen-sin-saber-1400.png.
        for (const QSize t : {QSize(940, 700), QSize(1400, 1000)}) {
            marco->resize(t);
            QApplication::processEvents();
            QVERIFY(marco->grab().save(Capturas::ruta(
                QStringLiteral("resumen-%1-%2.png").arg(cifra.isEmpty() ? QStringLiteral("sin-saber") : cifra).arg(t.width()))));
        }
    }

    // Follows the password sheet from request to cancellation. The page is handed a function that
    // builds the sheet and passes it a closing callback, which the test keeps so that it can
    // dismiss the sheet from outside.
    void hojaDeClave()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))});
        std::function<void(bool)> cerrarHoja;
        // Becomes null by itself when the label is destroyed, so it tells whether the sheet exists
        // without owning it.
        QPointer<QLabel> contenido;
        resumen({}, [&](std::function<void(bool)> alCerrar) -> QWidget * {
            cerrarHoja = std::move(alCerrar);
            contenido = new QLabel(QStringLiteral("hoja de la clave"));
            return contenido;
        });
        // The sheet is built on request, not together with the page.
        QVERIFY(!contenido);
        baldosa(marco.get(), QStringLiteral("Copia de seguridad"))->click();
        QTRY_VERIFY(m->pidiendoClave());
        QTRY_VERIFY(contenido && contenido->isVisible());
        m->ponerClave(QStringLiteral("secreta1"));
        m->ponerClaveRepetida(QStringLiteral("secreta2"));
        // Closing with false is a cancellation: the request is withdrawn, both typed passwords are
        // wiped from the model at once, and no backup may start. The sheet itself may take a
        // moment longer to go, hence the wait below.
        cerrarHoja(false);
        QVERIFY(!m->pidiendoClave());
        QVERIFY(m->clave().isEmpty() && m->claveRepetida().isEmpty());
        QTRY_VERIFY(!contenido);
        QTest::qWait(200);
        QVERIFY(banco->llamadas(QStringLiteral("idevicebackup2")).isEmpty());
    }

    // Without a sheet to show it, the request waits for a page that has one.
    void sinHojaDeClaveLaPeticionEspera()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))});
        resumen();
        m->pedirCopia();
        QTRY_VERIFY(m->pidiendoClave());
        // Gives the page time to drop the request wrongly before checking that it still stands.
        QTest::qWait(100);
        QVERIFY(m->pidiendoClave());
    }

    // --- Freeing space -------------------------------------------------------

    void liberar_data()
    {
        QTest::addColumn<bool>("inicio");
        QTest::addColumn<bool>("autenticado");
        QTest::newRow("inicio, autenticado") << true << true;
        QTest::newRow("inicio, autenticación cancelada") << true << false;
        QTest::newRow("espacio, autenticado") << false << true;
        QTest::newRow("espacio, autenticación cancelada") << false << false;
    }

    // Walks the whole path: the tile asks the engine for a plan, the plan raises the dialog, its
    // button asks for the password, and only then does a second, confirmed call delete. Each row
    // runs it on one of the two pages, with the password given or cancelled.
    void liberar()
    {
        QFETCH(bool, inicio);
        QFETCH(bool, autenticado);
        arrancar({iphone(kA, QStringLiteral("Ana"))});
        QWidget *p = inicio ? static_cast<QWidget *>(resumen()) : mostrar(new PanelEspacio(*m, *cerradura, avisar(), {}));
        const QString planeada = m->carpetaFotos();
        baldosa(p, QStringLiteral("Liberar espacio"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialogoAbierto(), 10000);
        // The dialog can come up before the planning task has quite ended, and a deletion is
        // refused while a task runs, so both are waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 10000);
        QMessageBox *d = dialogoAbierto();
        QCOMPARE(d->text(), QStringLiteral("¿Borrar del iPhone «Ana» lo que ya está en el ordenador?"));
        QCOMPARE(d->text(), ConfirmarLiberar::titulo(QStringLiteral("Ana")));
        QCOMPARE(informativo(d), inicio ? PanelResumen::mensajeLiberar(*m->planLiberar())
                                        : PanelEspacio::mensajeLiberar(*m->planLiberar()));
        QPushButton *borrar = boton(d, QStringLiteral("Borrar del iPhone"));
        QPushButton *no = boton(d, QStringLiteral("No tocar nada"));
        QVERIFY(borrar && no);
        QCOMPARE(d->buttonRole(borrar), QMessageBox::DestructiveRole);
        QCOMPARE(d->buttonRole(no), QMessageBox::RejectRole);
        // Fixes the order on screen, deleting on the left; left to itself, a message box arranges
        // its buttons by role and platform.
        QVERIFY(borrar->x() < no->x());
        QVERIFY(avisos.isEmpty());

        // The folder is changed while the owner answers: what was planned is
        // what gets deleted.
        esperar = true;
        respuesta = autenticado ? std::optional<QString>(QStringLiteral("buena")) : std::nullopt;
        const QDateTime usoAntes = cerradura->ultimoUso();
        // Moves the bench's clock on, so that a use noted after the click can be told from the
        // earlier one.
        banco->avanzar(30);
        borrar->click();
        QTRY_VERIFY(!dialogoAbierto());
        QVERIFY(!m->confirmandoLiberar());
        // The reason showing up means that the question is open and held, so the folder changed
        // below changes between the click and the answer.
        QTRY_COMPARE(motivos, QStringList{ConfirmarLiberar::motivo()});
        const QString otra = banco->raiz() + QStringLiteral("/Otra");
        QDir().mkpath(otra);
        m->ponerCarpetaFotos(otra);
        Q_EMIT contestar();

        if (!autenticado) {
            // Cancelling leaves no trace: the one call is still the plan, the lock's last use has
            // not moved, no notice is given and the plan is kept for another try.
            QTest::qWait(400);
            QCOMPARE(motorSinRed().size(), 1);
            QCOMPARE(cerradura->ultimoUso(), usoAntes);
            QVERIFY(avisos.isEmpty());
            QVERIFY(m->planLiberar());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(motorSinRed().size(), 2, 10000);
        // Same arguments as the plan and the old folder, not the one set while the question was
        // open. The confirmation checked next is the only difference from the first call.
        QCOMPARE(argv(motorSinRed().at(1)), (QStringList{"liberar", kA, planeada}));
        QCOMPARE(confirmado(motorSinRed().at(1)), QJsonValue(QStringLiteral("SI")));
        QCOMPARE(cerradura->ultimoUso(), banco->hora());
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 10000);
    }

    void noTocarNada()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))});
        PanelResumen *p = resumen();
        baldosa(p, QStringLiteral("Liberar espacio"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialogoAbierto(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 10000);
        boton(dialogoAbierto(), QStringLiteral("No tocar nada"))->click();
        QTRY_VERIFY(!dialogoAbierto());
        QVERIFY(!m->confirmandoLiberar());
        // Declining lowers the flag that shows the dialog but does not throw the plan away.
        QVERIFY(m->planLiberar());
        QTest::qWait(300);
        QVERIFY(motivos.isEmpty());
        QCOMPARE(motorSinRed().size(), 1);
    }

    void nadaQueBorrar()
    {
        // Replaces the default script before the model starts. With 0 files to delete the plan
        // ends in a notice instead of a dialog.
        banco->escenario(kMotor, motorCon(0));
        arrancar({iphone(kA, QStringLiteral("Ana"))});
        PanelEspacio *p = mostrar(new PanelEspacio(*m, *cerradura, avisar(), {}));
        baldosa(p, QStringLiteral("Liberar espacio"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(avisos, QStringList{Modelo::kNadaQueBorrar}, 10000);
        QVERIFY(!dialogoAbierto());
        QVERIFY(!m->confirmandoLiberar());
    }

    // Raised while another page was shown, the dialog comes up with the page
    // that shows it; a page that goes leaves the flag to the next one.
    void elDialogoSigueALaBandera()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))});
        // Planned with no page on screen, so the flag goes up in the model with nobody to show it.
        m->prepararLiberacion(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(m->confirmandoLiberar(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 10000);
        QVERIFY(!dialogoAbierto());
        resumen();
        QTRY_VERIFY(dialogoAbierto());
        // Destroying the page takes its dialog along, but that must not count as an answer: the
        // flag stays up and the next page shows the dialog in its own words.
        marco.reset();
        QTRY_VERIFY(!dialogoAbierto());
        QVERIFY(m->confirmandoLiberar());
        mostrar(new PanelEspacio(*m, *cerradura, avisar(), {}));
        QTRY_VERIFY(dialogoAbierto());
        QCOMPARE(informativo(dialogoAbierto()), PanelEspacio::mensajeLiberar(*m->planLiberar()));

        // Locking closes it and unlocking brings it back.
        cerradura->cerrarAhora();
        QTRY_VERIFY(!dialogoAbierto());
        QVERIFY(m->confirmandoLiberar());
        cerradura->abrir();
        QTRY_VERIFY(cerradura->abierta());
        QTRY_VERIFY(dialogoAbierto());
    }

    // --- Refusals while a task runs --------------------------------------------

    void destructivasRechazadasConTarea_data()
    {
        QTest::addColumn<QString>("cual");
        QTest::newRow("liberar") << QStringLiteral("liberar");
        QTest::newRow("reiniciar") << QStringLiteral("reiniciar");
        QTest::newRow("apagar") << QStringLiteral("apagar");
    }

    // A dialog is already open when another task starts; pressing its button must then give a
    // notice and go no further. The "colgar" step keeps the search for repeated photos running
    // until the test cancels it.
    void destructivasRechazadasConTarea()
    {
        QFETCH(QString, cual);
        banco->escenario(kMotor, motorCon(5, {caso({"duplicados"}, {QJsonObject{{"colgar", true}}})}));
        arrancar({iphone(kA, QStringLiteral("Ana"))});
        QMessageBox *d = nullptr;
        QString actuar;
        if (cual == QLatin1String("liberar")) {
            resumen();
            m->prepararLiberacion(nullptr);
            // The planning task has to be over first, or the search started below would itself be
            // refused.
            QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha() && m->confirmandoLiberar(), 10000);
            actuar = ConfirmarLiberar::textoBorrar();
        } else {
            auto *p = mostrar(new PanelControl(*m, *cerradura, avisar()));
            baldosa(p, cual == QLatin1String("apagar") ? QStringLiteral("Apagar el iPhone") : QStringLiteral("Reiniciar el iPhone"))
                ->click();
            actuar = PanelControl::textoActuar(cual == QLatin1String("apagar"));
        }
        QTRY_VERIFY((d = dialogoAbierto()) != nullptr);
        // Counts the search about to start. For freeing space the plan was one call, so 2 are
        // expected; for restarting or shutting down there was none, so 1.
        const int antes = motorSinRed().size() + 1;
        QVERIFY(m->tarea().buscarRepetidas(m->carpetaFotos(), nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(motorSinRed().size(), antes, 10000);
        boton(d, actuar)->click();
        QCOMPARE(avisos, QStringList{Tarea::kYaHayAlgo});
        QTest::qWait(300);
        // The refusal comes before the password is asked for, so the owner does not answer for
        // nothing.
        QVERIFY(motivos.isEmpty());
        QCOMPARE(motorSinRed().size(), antes);
        QCOMPARE(argv(motorSinRed().last()).first(), QStringLiteral("duplicados"));
        // The hung search would not end by itself; it is stopped before cleanup takes the model
        // apart.
        m->tarea().cancelar();
    }

    // The task that starts while the owner answers wins: nothing is sent.
    void tareaQueEmpiezaDuranteLaAutenticacion()
    {
        banco->escenario(kMotor, motorCon(5, {caso({"duplicados"}, {QJsonObject{{"colgar", true}}})}));
        arrancar({iphone(kA, QStringLiteral("Ana"))});
        auto *p = mostrar(new PanelControl(*m, *cerradura, avisar()));
        baldosa(p, QStringLiteral("Reiniciar el iPhone"))->click();
        QTRY_VERIFY(dialogoAbierto());
        esperar = true;
        boton(dialogoAbierto(), QStringLiteral("Reiniciar"))->click();
        // The button was accepted, since no task was running yet, and the question is now held
        // open.
        QTRY_COMPARE(motivos.size(), 1);
        QVERIFY(m->tarea().buscarRepetidas(m->carpetaFotos(), nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(motorSinRed().size(), 1, 10000);
        Q_EMIT contestar();
        // Whether a task is running is checked again after the answer. Unlike in the test above,
        // the password has been asked for by then, and still only the search has reached the
        // engine.
        QTRY_COMPARE(avisos, QStringList{Tarea::kYaHayAlgo});
        QTest::qWait(300);
        QCOMPARE(motorSinRed().size(), 1);
        QCOMPARE(argv(motorSinRed().first()).first(), QStringLiteral("duplicados"));
        m->tarea().cancelar();
    }

    // --- Restart and shutdown ----------------------------------------------------

    void reiniciarOApagar_data()
    {
        QTest::addColumn<bool>("apagar");
        QTest::addColumn<bool>("autenticado");
        QTest::newRow("reiniciar") << false << true;
        QTest::newRow("apagar") << true << true;
        QTest::newRow("reiniciar, cancelado") << false << false;
        QTest::newRow("apagar, cancelado") << true << false;
    }

    // What was pressed and for which iPhone must be fixed at the click. While the password
    // question is held, the test selects the other iPhone and opens the opposite dialog; in the
    // "apagar" row the call must still be "apagar" with kA, although by then kB is selected and
    // the page's own flag says restart.
    void reiniciarOApagar()
    {
        QFETCH(bool, apagar);
        QFETCH(bool, autenticado);
        arrancar({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))});
        QCOMPARE(m->seleccionado()->id, kA);
        auto *p = mostrar(new PanelControl(*m, *cerradura, avisar()));
        QVERIFY(!p->confirmandoReinicio() && !p->apagar());
        baldosa(p, apagar ? QStringLiteral("Apagar el iPhone") : QStringLiteral("Reiniciar el iPhone"))->click();
        QTRY_VERIFY(dialogoAbierto());
        QMessageBox *d = dialogoAbierto();
        QCOMPARE(d->text(), apagar ? QStringLiteral("¿Apagar el iPhone?") : QStringLiteral("¿Reiniciar el iPhone?"));
        QCOMPARE(informativo(d), apagar ? QStringLiteral("El iPhone se apagará y tendrás que encenderlo tú con el botón.")
                                        : QStringLiteral("El iPhone se reiniciará. Tarda un minuto en volver."));
        QPushButton *actuar = boton(d, apagar ? QStringLiteral("Apagar") : QStringLiteral("Reiniciar"));
        QPushButton *dejarlo = boton(d, QStringLiteral("Dejarlo"));
        QVERIFY(actuar && dejarlo);
        QCOMPARE(d->buttonRole(actuar), QMessageBox::DestructiveRole);
        QVERIFY(actuar->x() < dejarlo->x());

        esperar = true;
        respuesta = autenticado ? std::optional<QString>(QStringLiteral("buena")) : std::nullopt;
        const QDateTime usoAntes = cerradura->ultimoUso();
        banco->avanzar(30);
        actuar->click();
        QTRY_VERIFY(!dialogoAbierto());
        QVERIFY(!p->confirmandoReinicio());
        QTRY_COMPARE(motivos, QStringList{apagar ? QStringLiteral("apagar tu iPhone") : QStringLiteral("reiniciar tu iPhone")});

        // While the owner answers, another iPhone is picked and the other
        // dialog is opened and left: the answer is about what was pressed.
        m->elegir(kB);
        baldosa(p, apagar ? QStringLiteral("Reiniciar el iPhone") : QStringLiteral("Apagar el iPhone"))->click();
        // Confirms that the page's flag really has been turned round, without which the rest would
        // prove little.
        QCOMPARE(p->apagar(), !apagar);
        QTRY_VERIFY(dialogoAbierto());
        // Leaves the second dialog with no action, so it adds neither a question nor a call.
        boton(dialogoAbierto(), QStringLiteral("Dejarlo"))->click();
        QTRY_VERIFY(!dialogoAbierto());
        Q_EMIT contestar();

        if (!autenticado) {
            QTest::qWait(400);
            QVERIFY(motorSinRed().isEmpty());
            QCOMPARE(cerradura->ultimoUso(), usoAntes);
            QVERIFY(avisos.isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(motorSinRed().size(), 1, 10000);
        QCOMPARE(argv(motorSinRed().first()), (QStringList{apagar ? "apagar" : "reiniciar", kA}));
        QCOMPARE(cerradura->ultimoUso(), banco->hora());
        // Still the one question, from the first dialog.
        QVERIFY(motivos.size() == 1);
    }

    void dejarloYLuegoReiniciar()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))});
        auto *p = mostrar(new PanelControl(*m, *cerradura, avisar()));
        baldosa(p, QStringLiteral("Apagar el iPhone"))->click();
        QTRY_VERIFY(dialogoAbierto());
        boton(dialogoAbierto(), QStringLiteral("Dejarlo"))->click();
        QTRY_VERIFY(!dialogoAbierto());
        QVERIFY(!p->confirmandoReinicio());
        baldosa(p, QStringLiteral("Reiniciar el iPhone"))->click();
        QTRY_VERIFY(dialogoAbierto());
        // Both dialogs share one page, so the second must not keep the wording or the action of
        // the one that was left.
        QCOMPARE(dialogoAbierto()->text(), QStringLiteral("¿Reiniciar el iPhone?"));
        QVERIFY(boton(dialogoAbierto(), QStringLiteral("Reiniciar")));
        boton(dialogoAbierto(), QStringLiteral("Dejarlo"))->click();
        QTest::qWait(200);
        QVERIFY(motivos.isEmpty());
        QVERIFY(motorSinRed().isEmpty());
    }

    // Without an iPhone the acting buttons do nothing at all.
    void sinIPhoneNoSeActua()
    {
        // The dialog still opens with no iPhone connected; it is its button that asks nothing,
        // sends nothing and gives no notice.
        arrancar({});
        auto *p = mostrar(new PanelControl(*m, *cerradura, avisar()));
        baldosa(p, QStringLiteral("Reiniciar el iPhone"))->click();
        QTRY_VERIFY(dialogoAbierto());
        boton(dialogoAbierto(), QStringLiteral("Reiniciar"))->click();
        QTest::qWait(300);
        QVERIFY(motivos.isEmpty());
        QVERIFY(motorSinRed().isEmpty());
        QVERIFY(avisos.isEmpty());
    }

    // --- Pictures ------------------------------------------------------------------

    void tiraDePocoEspacio()
    {
        IPhoneFalso i = iphone(kA, QStringLiteral("Ana"));
        // Free space is given as text. 3'200'000'000 is under the limit of 5'000'000'000, so the
        // strip must be visible and carry the same sentence as avisoEspacio.
        i.libres = QStringLiteral("3200000000");
        arrancar({i});
        auto *p = mostrar(new PanelEspacio(*m, *cerradura, avisar(), {Hoja::informe}));
        auto *tira = p->findChild<TiraAviso *>(QStringLiteral("pocoEspacio"));
        QVERIFY(tira->isVisible());
        QCOMPARE(tira->texto(), *PanelEspacio::avisoEspacio(3'200'000'000));
        guardar(QStringLiteral("pagina-espacio.png"));
    }

    // Mainly saves pictures of the pages and two dialogs, with a few checks on the way. The secret
    // is planted first so that the summary page has a kept password to find.
    void fotos()
    {
        arrancar({iphone(kA, QStringLiteral("Ana"))});
        almacen->poner(QStringLiteral("es.brezal.copia"), kA, "secreto");
        auto *r = resumen({Hoja::apps, Hoja::informe});
        QTRY_VERIFY(!r->mirandoClave());
        guardar(QStringLiteral("pagina-resumen.png"));
        auto *p = mostrar(new PanelEspacio(*m, *cerradura, avisar(), {}));
        // Looked up by object name: the strip exists even when there is space enough, and is just
        // hidden.
        QVERIFY(!p->findChild<TiraAviso *>(QStringLiteral("pocoEspacio"))->isVisible());
        guardar(QStringLiteral("pagina-espacio-sin-aviso.png"));
        mostrar(new PanelControl(*m, *cerradura, avisar()));
        guardar(QStringLiteral("pagina-control.png"));

        baldosa(marco.get(), QStringLiteral("Apagar el iPhone"))->click();
        QTRY_VERIFY(dialogoAbierto());
        QVERIFY(dialogoAbierto()->grab().save(Capturas::ruta(QStringLiteral("dialogo-apagar.png"))));
        boton(dialogoAbierto(), QStringLiteral("Dejarlo"))->click();

        // Back to the summary page, so there is a page on screen to raise the dialog once the plan
        // arrives.
        resumen();
        m->prepararLiberacion(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(dialogoAbierto(), 10000);
        QVERIFY(dialogoAbierto()->grab().save(Capturas::ruta(QStringLiteral("dialogo-liberar.png"))));
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 10000);
    }
};

// Makes the QApplication and runs the slots. The include after it is needed because a class with
// Q_OBJECT is declared in a source file, and its generated code has to be compiled along with it.
QTEST_MAIN(PruebaPaginasInicio)
#include "tst_paginasinicio.moc"
