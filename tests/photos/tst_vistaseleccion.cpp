/*
 * Tests the photo picker at two levels: first `SeleccionFotos` and the cell texts as plain state,
 * then the real widgets, clicked and typed into on screen. Fake iPhones and a scripted engine
 * stand behind the model, and a listing fills the picker before anything can be marked. Marks then
 * lead to a copy or a deletion, and a deletion passes through a question, the password and the
 * authenticator before its engine run. The tests read the results from the recorded engine calls,
 * the picker's message and the notices sent to the window. `motor()` sets the script in force, so
 * a test that needs more than a listing must call it again before pressing the button.
 */
#include "Capturas.h"
#include "AutenticadorGuionado.h"
#include "Banco.h"
#include "EsperaDelModelo.h"

#include "core/Formato.h"
#include "core/Modelo.h"
#include "photos/Galeria.h"
#include "photos/ModeloRejilla.h"
#include "photos/SeleccionFotos.h"
#include "photos/vistas/RejillaFotos.h"
#include "photos/vistas/VistaFotoGrande.h"
#include "photos/vistas/VistaSeleccionFotos.h"
#include "platform/Autenticador.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/Colores.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/PresentadorHojas.h"
#include "ui/vistas/Tema.h"
#include "ventana/paginas/PanelFotos.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");
// The second iPhone, connected only when `modelo(true)` asks for it.
const QString kOtro = QStringLiteral("00008030-111111111111111E");

QJsonObject entrada(const QString &carpeta, const QString &nombre, const QString &tipo, qint64 bytes, bool copiado,
                    const QString &estado = QStringLiteral("visible"))
{
    // The path is joined from folder and name with no tidying, which lets a test build odd paths
    // by passing `..` or a name with slashes.
    return {{"ruta", "/DCIM/" + carpeta + "/" + nombre}, {"carpeta", carpeta}, {"nombre", nombre}, {"tipo", tipo},
            {"bytes", bytes}, {"copiado", copiado}, {"estado", estado}};
}

// Six items: a Live Photo not copied, a photo, a video, an edited photo not
// copied, one in the trash and one hidden.
QJsonArray carrete()
{
    // Eight files make six items: files with the same folder and stem go together. `IMG_0001`
    // weighs 3000 + 2000 = 5000 and `IMG_0004` 4000 + 800 = 4800. `IMG_0001` counts as not copied
    // although its HEIC is, because its MOV is not. Many totals below depend on these numbers.
    return {entrada("100APPLE", "IMG_0001.HEIC", "foto", 3000, true), entrada("100APPLE", "IMG_0001.MOV", "video", 2000, false),
            entrada("100APPLE", "IMG_0002.JPG", "foto", 1000, true), entrada("100APPLE", "IMG_0003.MOV", "video", 5000, true),
            entrada("100APPLE", "IMG_0004.HEIC", "foto", 4000, false), entrada("100APPLE", "IMG_0004.JPG", "retoque", 800, false),
            entrada("101APPLE", "A_0005.PNG", "foto", 500, true, "papelera"),
            entrada("101APPLE", "B_0006.JPG", "foto", 100, true, "oculta")};
}

QJsonObject caso(const QString &sub, const QJsonArray &pasos)
{
    // `prefijo` is matched against the start of the engine's arguments, so one script can answer
    // each subcommand in its own way.
    return {{"prefijo", QJsonArray{sub}}, {"pasos", pasos}};
}

QJsonObject json(const QJsonObject &o) { return {{"json", o}}; }

QList<FotoDelCarrete> fotosDe(const QJsonArray &lista)
{
    // Dereferenced without a check, so it is only for lists that are well formed.
    return *FotoDelCarrete::desdeLista(lista);
}

QStringList nombresVisibles(const SeleccionFotos &s)
{
    QStringList r;
    // `visibles()` gives positions in `elementos()`, already filtered and sorted, not the items
    // themselves.
    for (qsizetype k : s.visibles())
        r << s.elementos().at(k).principal.nombre;
    return r;
}

} // namespace

class PruebaVistaSeleccion : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Shared with `Autenticador`, so a test can change `resultado` between two attempts and count
    // the passwords in `recibidas`.
    std::shared_ptr<AutenticadorGuionado> autenticador;
    // The reasons shown when the password is asked for, one for each time; an empty list proves
    // that it was not asked.
    QStringList motivos;
    // Sentences the picker passes to its window callback, as opposed to those it keeps in its own
    // `mensaje()`.
    QStringList avisos;
    // Runs while the owner's password is asked, before the answer.
    std::function<void()> alPedir;

    // Sets the engine's script with the two answers nearly every test needs, plus any extra cases.
    // `init()` calls it bare; a test calls it again to add the run it is about to start, and the
    // listing keeps working because it is included each time.
    void motor(const QJsonArray &extra = {})
    {
        QJsonArray casos{caso("red", {json({{"tipo", "red"}})}),
                         caso("listar-carrete", {json({{"tipo", "carrete"}, {"lista", carrete()}})})};
        for (const auto &c : extra)
            casos.append(c);
        banco->escenario(QStringLiteral("motor"), casos);
    }

    // Connects one or two fake iPhones, builds the model and waits for its first search. It
    // returns null when that search does not finish, so callers start with `QVERIFY(m)`. The fakes
    // must be connected before the model is built, or the search would find nobody.
    std::unique_ptr<Modelo> modelo(bool dos = false)
    {
        IPhoneFalso i;
        i.udid = kUdid;
        i.nombre = QStringLiteral("Ana");
        IPhoneFalso b;
        b.udid = kOtro;
        b.nombre = QStringLiteral("Berta");
        banco->conectarIPhones(dos ? QList<IPhoneFalso>{i, b} : QList<IPhoneFalso>{i});
        auto m = std::make_unique<Modelo>();
        if (!EsperaDelModelo::trasBusqueda(*m))
            return nullptr;
        // Calls made during the search are dropped, so the counts in the tests cover only what the
        // picker caused.
        banco->olvidarLlamadas();
        return m;
    }

    QList<QJsonObject> corridasDe(const QString &sub) const { return banco->llamadasA(QStringLiteral("motor"), sub); }

    static QPushButton *boton(QWidget *w, const QString &nombre) { return w->findChild<QPushButton *>(nombre); }

    // For buttons known only by what they say, such as those of the question box. The text must
    // match exactly, and null comes back when no button has it.
    static QAbstractButton *botonConTexto(QWidget *w, const QString &texto)
    {
        for (auto *b : w->findChildren<QAbstractButton *>())
            if (b->text() == texto)
                return b;
        return nullptr;
    }

    // Clicks the tile as a user would, through the view and not through the selection. Only rows
    // in the current model can be found, so an item in the trash or hidden by a filter fails.
    static void pulsarCelda(VistaSeleccionFotos &v, const QString &nombre)
    {
        auto &rejilla = v.rejilla();
        for (int fila = 0; fila < v.modeloRejilla().rowCount(); ++fila) {
            if (v.modeloRejilla().elemento(fila)->principal.nombre == nombre) {
                // `visualRect` is in viewport coordinates, which is why the click is sent to the
                // viewport and not to the grid itself.
                const QRect r = rejilla.visualRect(v.modeloRejilla().index(fila));
                QTest::mouseClick(rejilla.viewport(), Qt::LeftButton, {}, r.center());
                return;
            }
        }
        // QFAIL leaves only this helper. The test is marked as failed, but the calling slot goes
        // on with its next line.
        QFAIL(qPrintable(QStringLiteral("sin celda para ") + nombre));
    }

private Q_SLOTS:
    void initTestCase() { Tema::aplicar(*qApp); }

    // Runs before every test and every data row. The password prompt and the authenticator are
    // global to the program, so they are replaced here and taken away in `cleanup()`.
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), QStringLiteral("motor")});
        autenticador = std::make_shared<AutenticadorGuionado>();
        Autenticador::ponerActual(autenticador);
        motivos.clear();
        avisos.clear();
        alPedir = nullptr;
        // Stands in for the password dialog. It notes the reason, runs `alPedir` if there is one,
        // and answers at once. Running the hook before the answer is what lets a test change the
        // world while the owner is still typing.
        Cerradura::ponerPedirContrasena([this](QString motivo) -> QCoro::Task<std::optional<QString>> {
            motivos << motivo;
            if (alPedir)
                alPedir();
            co_return QStringLiteral("la-del-dueño");
        });
        motor();
    }

    void cleanup()
    {
        // The prompt's lambda points at this object and the fakes belong to one test, so both
        // hooks are cleared before the bench goes.
        Cerradura::ponerPedirContrasena(nullptr);
        Autenticador::ponerActual(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // --- What the picker shows, from its state ---------------------------

    void filtrosYOrden_data()
    {
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QString>("orden");
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<QStringList>("visibles");

        // Short names for the main file of each item, in the order of `carrete()`: `p` is the one
        // in the trash and `o` the hidden one.
        const QString a = "IMG_0001.HEIC", b = "IMG_0002.JPG", c = "IMG_0003.MOV", d = "IMG_0004.HEIC", p = "A_0005.PNG",
                      o = "B_0006.JPG";
        // Hidden items are listed like any other, while the trash shows only under its own filter.
        // `o` comes last although its bare name, `B_0006.JPG`, would sort before the `IMG_` ones;
        // its folder is 101APPLE and theirs is 100APPLE.
        QTest::newRow("todo, sin la papelera, con las ocultas") << "todo" << "nombre" << "" << QStringList{a, b, c, d, o};
        QTest::newRow("fotos") << "fotos" << "nombre" << "" << QStringList{a, b, d, o};
        QTest::newRow("vídeos") << "videos" << "nombre" << "" << QStringList{c};
        QTest::newRow("en vivo") << "vivas" << "nombre" << "" << QStringList{a};
        QTest::newRow("retocadas") << "retocadas" << "nombre" << "" << QStringList{d};
        QTest::newRow("ya copiadas") << "copiadas" << "nombre" << "" << QStringList{b, c, o};
        QTest::newRow("sin copiar") << "sincopiar" << "nombre" << "" << QStringList{a, d};
        QTest::newRow("papelera sola") << "papelera" << "nombre" << "" << QStringList{p};
        // An unknown filter or order falls back to everything, or to the order by name, so an
        // unexpected value never leaves the grid empty.
        QTest::newRow("filtro desconocido es todo") << "otro" << "nombre" << "" << QStringList{a, b, c, d, o};
        // `a` and `c` both weigh 5000 and are settled by name; then come `d` with 4800, `b` with
        // 1000 and `o` with 100. The weight is that of the whole item: by its HEIC alone `a` would
        // have 3000 and fall behind `d`.
        QTest::newRow("por tamaño, empates por nombre") << "todo" << "peso" << "" << QStringList{a, c, d, b, o};
        // Plain photos first, then the live one, the edited one and the video.
        QTest::newRow("por tipo") << "todo" << "tipo" << "" << QStringList{b, o, a, d, c};
        QTest::newRow("orden desconocido es por nombre") << "todo" << "otro" << "" << QStringList{a, b, c, d, o};
        QTest::newRow("búsqueda sin mayúsculas") << "todo" << "nombre" << "img_000" << QStringList{a, b, c, d};
        // `d` is left out although it has an `IMG_0004.JPG`: the search looks at the name of the
        // main file, which is the HEIC.
        QTest::newRow("búsqueda con extensión") << "fotos" << "nombre" << ".jpg" << QStringList{b, o};
        QTest::newRow("búsqueda sin nada") << "todo" << "nombre" << "zzz" << QStringList{};
    }

    void filtrosYOrden()
    {
        QFETCH(QString, filtro);
        QFETCH(QString, orden);
        QFETCH(QString, busqueda);
        QFETCH(QStringList, visibles);
        SeleccionFotos s;
        s.ponerElementos(ElementoGaleria::agrupar(fotosDe(carrete())));
        s.ponerFiltro(filtro);
        s.ponerOrden(orden);
        s.ponerBusqueda(busqueda);
        QCOMPARE(nombresVisibles(s), visibles);
    }

    void marcasYTotales()
    {
        SeleccionFotos s;
        s.ponerElementos(ElementoGaleria::agrupar(fotosDe(carrete())));
        s.ponerCargando(false);
        // The 4 photos are the live one, the plain one, the edited one and the hidden one; the
        // live one is counted again in brackets. The trash has its own count and is not among the
        // 5 in view.
        QCOMPARE(s.resumen(false, 0, 0),
                 QStringLiteral("4 fotos, 1 vídeo (1 en vivo) · 1 en la papelera · 5 a la vista"));
        QCOMPARE(s.resumen(true, 2, 7),
                 QStringLiteral(
                     "4 fotos, 1 vídeo (1 en vivo) · 1 en la papelera · 5 a la vista · preparando miniaturas (2/7)"));
        QCOMPARE(s.textoPie(), QStringLiteral("No has marcado nada"));
        QCOMPARE(s.textoSinCopiar(), QString());

        // A mark stays while a filter hides it, and still counts.
        s.alternar(QStringLiteral("100APPLE/IMG_0001"));
        // The filter leaves `IMG_0002`, `IMG_0003` and `B_0006` in view, 3 items, and hides the
        // marked `IMG_0001`. The totals at the start of the sentence do not move, only the last
        // number.
        s.ponerFiltro(QStringLiteral("copiadas"));
        QCOMPARE(s.resumen(false, 0, 0),
                 QStringLiteral("4 fotos, 1 vídeo (1 en vivo) · 1 en la papelera · 3 a la vista"));
        // Adds the 3 items in view to the one already marked behind the filter, which gives 4
        // marks.
        s.marcarTodas();
        QCOMPARE(s.marcados().size(), 4);
        // 11100 in all. Only `IMG_0001` is not copied, so the next check expects 1.
        QCOMPARE(s.pesoMarcado(), 5000 + 1000 + 5000 + 100);
        QCOMPARE(s.sinCopiarMarcados(), 1);
        QCOMPARE(s.textoPie(), QStringLiteral("4 marcadas · ") + Formato::tamano(11100));
        QCOMPARE(s.textoSinCopiar(), QStringLiteral("1 de ellas no está copiada en el ordenador"));
        // Four marks become five paths, because the live photo brings its MOV along. Deleting or
        // copying one half of a pair would leave the other behind.
        QCOMPARE(s.rutasMarcadas(), (QStringList{"/DCIM/100APPLE/IMG_0001.HEIC", "/DCIM/100APPLE/IMG_0001.MOV",
                                                 "/DCIM/100APPLE/IMG_0002.JPG", "/DCIM/100APPLE/IMG_0003.MOV",
                                                 "/DCIM/101APPLE/B_0006.JPG"}));
        QCOMPARE(s.motivoBorrar(), QStringLiteral("borrar 4 fotos de tu iPhone"));
        // The message counts photos and files separately, 4 and 5, and warns about the one that
        // has no copy, since that one cannot be recovered from the computer.
        QCOMPARE(
            s.mensajeBorrar(),
            QStringLiteral("Se borran 4 fotos (5 archivos, ") + Formato::tamano(11100)
                + QStringLiteral(
                    ").\n\n⚠️ 1 de ellas NO está copiada en el ordenador: esa se pierde.\n\n"
                    "Para que desaparezcan de la pantalla del iPhone se tira también la lista de la app "
                    "Fotos, así que tendrás que REINICIAR el iPhone. Las que no borres vuelven a aparecer solas."));
        // The totals are kept as marks come and go, never counted twice.
        s.marcarTodas();
        // Marking everything twice leaves 11100. Taking `IMG_0001` off then subtracts its 5000,
        // which leaves 6100 and nothing uncopied.
        QCOMPARE(s.pesoMarcado(), 11100);
        s.alternar(QStringLiteral("100APPLE/IMG_0001"));
        QCOMPARE(s.pesoMarcado(), 6100);
        QCOMPARE(s.sinCopiarMarcados(), 0);
        QVERIFY(s.mensajeBorrar().contains(QStringLiteral("\n\nTodas están ya copiadas en el ordenador.\n\n")));
        // A roll read again keeps the marks and counts them over the new items.
        s.alternar(QStringLiteral("100APPLE/IMG_0004"));
        // New elements replace the old ones but marks are kept by id, so the sum has to be worked
        // out again: 6100 plus the 4800 of `IMG_0004`. Adding to the old sum would count them
        // twice.
        s.ponerElementos(ElementoGaleria::agrupar(fotosDe(carrete())));
        QCOMPARE(s.pesoMarcado(), 6100 + 4800);
        QCOMPARE(s.sinCopiarMarcados(), 1);
        // Clears marks hidden by the filter too: `IMG_0004` is not copied, so it is out of view
        // here and still has to go.
        s.ninguna();
        QVERIFY(s.marcados().isEmpty());
        QCOMPARE(s.pesoMarcado(), 0);
        QCOMPARE(s.sinCopiarMarcados(), 0);

        // One photo marked is spoken of as one, copied or not.
        s.alternar(QStringLiteral("100APPLE/IMG_0001"));
        QCOMPARE(s.textoPie(), QStringLiteral("1 marcada · ") + Formato::tamano(5000));
        QCOMPARE(s.textoSinCopiar(), QStringLiteral("No está copiada en el ordenador"));
        QCOMPARE(s.motivoBorrar(), QStringLiteral("borrar 1 foto de tu iPhone"));
        QVERIFY2(s.mensajeBorrar().startsWith(
                     QStringLiteral("Se borra 1 foto (2 archivos, ") + Formato::tamano(5000)
                     + QStringLiteral(").\n\n⚠️ NO está copiada en el ordenador: se pierde.\n\n")),
                 qPrintable(s.mensajeBorrar()));
        s.ninguna();
        // The copied case, alone: no warning in the footer, and the message says in the singular
        // that the computer has it.
        s.alternar(QStringLiteral("100APPLE/IMG_0002"));
        QCOMPARE(s.textoSinCopiar(), QString());
        QVERIFY2(s.mensajeBorrar().contains(QStringLiteral("\n\nYa está copiada en el ordenador.\n\n")),
                 qPrintable(s.mensajeBorrar()));
        s.ninguna();
    }

    void soloLoSeguroSeCopia()
    {
        // Two entries whose folder or name contains path steps join the usual roll. They can be
        // marked like the rest, but they must not reach a copy, where folder and name decide the
        // place on the computer.
        QJsonArray lista = carrete();
        lista.append(entrada("..", "IMG_0001.HEIC", "foto", 1, false));
        lista.append(entrada("100APPLE", "../../x.HEIC", "foto", 1, false));
        SeleccionFotos s;
        s.ponerElementos(ElementoGaleria::agrupar(fotosDe(lista)));
        s.marcarTodas();
        // The 7 files of the five items in view plus the 2 odd ones. The trash is not in view, so
        // `marcarTodas()` leaves it out.
        QCOMPARE(s.rutasMarcadas().size(), 9);
        const QStringList copia = s.rutasParaCopiar();
        // Only the copy list drops the two; `rutasMarcadas()` still has all nine.
        QCOMPARE(copia.size(), 7);
        QVERIFY(!copia.contains(QStringLiteral("/DCIM/../IMG_0001.HEIC")));
    }

    void ladoGuardado()
    {
        {
            SeleccionFotos s;
            // 130 is the size with nothing stored, so this check needs a bench without saved
            // settings.
            QCOMPARE(s.lado(), 130.0);
            // Too large a value is brought down to the limit, 320, rather than refused.
            s.ponerLado(500);
            QCOMPARE(s.lado(), 320.0);
            s.ponerLado(87.5);
        }
        // A second object, made after the first is gone, reads back 87.5: the size is stored
        // outside the object. Marks are not kept this way, as the end of
        // `desdeLaPaginaConMiniaturas` shows.
        SeleccionFotos otra;
        QCOMPARE(otra.lado(), 87.5);
    }

    void textosDeCeldas()
    {
        const auto elementos = ElementoGaleria::agrupar(fotosDe(carrete()));
        const ElementoGaleria &vivo = elementos.at(0);
        // Its 5000 bytes are too little for a decimal of a megabyte, so the text says less than
        // 0,1 MB and not 0,0. The copy status is that of the item, and the missing MOV is enough
        // for `SIN copiar`.
        QCOMPARE(ModeloRejilla::consejo(vivo), QStringLiteral("IMG_0001.HEIC · Foto en vivo · menos de 0,1 MB")
                                                   + QStringLiteral(" · SIN copiar\nDoble clic para verla grande"));
        QCOMPARE(ModeloRejilla::etiqueta(vivo, true), QStringLiteral("IMG_0001.HEIC, Foto en vivo, marcada"));
        // Only the first line is compared; the second is the hint about the double click, already
        // checked above.
        QCOMPARE(ModeloRejilla::consejo(elementos.at(1)).section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("IMG_0002.JPG · Foto · menos de 0,1 MB") + QStringLiteral(" · ya está en el ordenador"));
        // The label of one file inside an item, here the MOV of the live photo, with no kind in
        // it, unlike the label of the whole item.
        QCOMPARE(ModeloRejilla::etiquetaFoto(vivo.ficheros.at(1), false), QStringLiteral("IMG_0001.MOV, sin marcar"));
        QCOMPARE(VistaFotoGrande::cuentaDeArchivos(1), QStringLiteral("1 archivo en el iPhone"));
        QCOMPARE(VistaFotoGrande::cuentaDeArchivos(2), QStringLiteral("2 archivos en el iPhone"));
        QCOMPARE(VistaFotoGrande::lineaDeTipo(vivo),
                 QStringLiteral("Foto en vivo · menos de 0,1 MB · carpeta 100APPLE"));
    }

    // --- The picker on screen ---------------------------------------------

    void sinIPhoneCarreteVacio()
    {
        banco->conectarIPhones({});
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        banco->olvidarLlamadas();
        Cerradura c;
        VistaSeleccionFotos v(m, c, {}, {});
        v.show();
        // Checked without waiting: with no iPhone there is nothing to list, so the picker must not
        // sit in its loading state. The count below confirms that the engine was not asked.
        QVERIFY(!v.seleccion().cargando());
        QCOMPARE(v.findChild<QWidget *>(QStringLiteral("vacio"))->isVisible(), true);
        QCOMPARE(corridasDe(QStringLiteral("listar-carrete")).size(), 0);
    }

    void elegirYBorrar()
    {
        auto m = modelo();
        QVERIFY(m);
        Cerradura c;
        bool cerrado = false;
        std::unique_ptr<VistaSeleccionFotos> v;
        // `v` is declared on its own line first because the closing callback uses it. The callback
        // hides the picker as its sheet would, and that is what sends the final summary to
        // `avisos` and not to the picker's own message.
        v = std::make_unique<VistaSeleccionFotos>(*m, c, [this](const QString &t) { avisos << t; }, [&] {
            cerrado = true;
            v->hide();
        });
        v->resize(VistaSeleccionFotos::kAnchoIdeal, VistaSeleccionFotos::kAltoIdeal);
        v->show();
        QTRY_VERIFY_WITH_TIMEOUT(!v->seleccion().cargando(), 15000);
        const auto listados = corridasDe(QStringLiteral("listar-carrete"));
        QCOMPARE(listados.size(), 1);
        // The listing is asked with the iPhone and the photos folder of the computer.
        QCOMPARE(textos(listados.first().value("argv").toArray()), (QStringList{"listar-carrete", kUdid, m->carpetaFotos()}));
        QCOMPARE(v->modeloRejilla().rowCount(), 5);
        auto *resumen = v->findChild<QLabel *>(QStringLiteral("resumen"));
        // Polled because the summary carries a part about thumbnails while they are being
        // prepared; the plain sentence appears once that is over.
        QTRY_COMPARE(resumen->text(), QStringLiteral("4 fotos, 1 vídeo (1 en vivo) · 1 en la papelera · 5 a la vista"));

        // The bar drives the grid.
        auto *filtro = v->findChild<QComboBox *>(QStringLiteral("filtro"));
        // The filter is chosen by its visible label. It leaves the live photo and the edited one,
        // the two items without a full copy.
        filtro->setCurrentIndex(filtro->findText(QStringLiteral("Sin copiar")));
        QCOMPARE(v->modeloRejilla().rowCount(), 2);
        v->findChild<QLineEdit *>(QStringLiteral("buscar"))->setText(QStringLiteral("zzz"));
        QCOMPARE(v->modeloRejilla().rowCount(), 0);
        QVERIFY(v->rejilla().isVisible());   // an empty grid, not the empty roll
        v->findChild<QLineEdit *>(QStringLiteral("buscar"))->clear();
        // With the search cleared and the filter still on, this marks only the 2 items in view.
        // They stay marked when the filter goes back to everything.
        boton(v.get(), QStringLiteral("marcarTodas"))->click();
        QCOMPARE(v->seleccion().marcados().size(), 2);
        filtro->setCurrentIndex(filtro->findText(QStringLiteral("Todo")));
        QCOMPARE(v->modeloRejilla().rowCount(), 5);

        // A click marks and unmarks.
        auto *pie = v->findChild<QLabel *>(QStringLiteral("pie"));
        pulsarCelda(*v, QStringLiteral("IMG_0002.JPG"));
        QCOMPARE(v->seleccion().marcados().size(), 3);
        pulsarCelda(*v, QStringLiteral("IMG_0002.JPG"));
        QCOMPARE(v->seleccion().marcados().size(), 2);
        // `IMG_0001` with 5000 and `IMG_0004` with 4800 make 9800; `IMG_0002` was marked and
        // unmarked in between, so it must leave nothing in the sum.
        QCOMPARE(pie->text(), QStringLiteral("2 marcadas · ") + Formato::tamano(9800));
        QCOMPARE(v->findChild<QLabel *>(QStringLiteral("sinCopiar"))->text(),
                 QStringLiteral("2 de ellas no están copiadas en el ordenador"));
        QVERIFY(boton(v.get(), QStringLiteral("borrar"))->isEnabled());

        // The question, then a refused authentication: nothing is deleted.
        autenticador->resultado = Autenticador::Resultado::Rechazada;
        boton(v.get(), QStringLiteral("borrar"))->click();
        QVERIFY(v->confirmandoBorrar());
        QTRY_VERIFY(!v->hojas().abiertas().isEmpty());
        // The cast also checks that the sheet is a question box. Its text names the iPhone, so the
        // owner can see which one is about to lose photos.
        auto *pregunta = qobject_cast<QMessageBox *>(v->hojas().abiertas().last());
        QVERIFY(pregunta);
        QCOMPARE(pregunta->text(), QStringLiteral("¿Borrar del iPhone «Ana» lo que has marcado?"));
        QCOMPARE(pregunta->informativeText(), v->seleccion().mensajeBorrar());
        botonConTexto(pregunta, QStringLiteral("Borrar del iPhone"))->click();
        // The password is asked with the same count as the footer, and what was typed reaches the
        // authenticator once. The authenticator then refuses.
        QTRY_COMPARE(motivos, QStringList{QStringLiteral("borrar 2 fotos de tu iPhone")});
        QTRY_COMPARE(autenticador->recibidas().size(), 1);
        // Something that must not happen cannot be polled for, so the test gives a wrong run time
        // to appear and only then counts. The marks are kept, so the owner can try again.
        QTest::qWait(300);
        QCOMPARE(corridasDe(QStringLiteral("borrar-elegidas-de-verdad")).size(), 0);
        QVERIFY(!cerrado);
        QCOMPARE(v->seleccion().marcados().size(), 2);
        QVERIFY(!v->confirmandoBorrar());

        // Accepted: the confirmed run with the files of every marked item.
        autenticador->resultado = Autenticador::Resultado::Aceptada;
        // The deletion gets its answer only now, when it is expected to run. 4 files go, for the 2
        // marked items, and the other two conditions for a complete deletion are met.
        motor({caso("borrar-elegidas-de-verdad",
                    {json({{"tipo", "fin"}, {"borrados", 4}, {"siguen_ahi", 0}, {"quedan_en_carrete", 3}, {"lista_borrada", true}})})});
        boton(v.get(), QStringLiteral("borrar"))->click();
        QTRY_VERIFY(!v->hojas().abiertas().isEmpty());
        botonConTexto(v->hojas().abiertas().last(), QStringLiteral("Borrar del iPhone"))->click();
        // The picker closes first and the run is waited for afterwards; the summary comes only
        // when the run ends.
        QTRY_VERIFY(cerrado);
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 15000);
        const auto borrados = corridasDe(QStringLiteral("borrar-elegidas-de-verdad"));
        QCOMPARE(borrados.size(), 1);
        QCOMPARE(borrados.first().value("entorno").toObject().value("CONFIRMADO").toString(), QStringLiteral("SI"));
        const QJsonObject listas = borrados.first().value("listas").toObject();
        // Both marked items are expanded to all their files: the live photo's MOV and the edited
        // photo's JPG go with their HEIC.
        QCOMPARE(textos(listas.begin()->toArray()),
                 (QStringList{"/DCIM/100APPLE/IMG_0001.HEIC", "/DCIM/100APPLE/IMG_0001.MOV", "/DCIM/100APPLE/IMG_0004.HEIC",
                              "/DCIM/100APPLE/IMG_0004.JPG"}));
        // Closed by then: the summary reaches the window's notice.
        QCOMPARE(avisos.size(), 1);
        QVERIFY(avisos.first().startsWith(QStringLiteral("Listo. He borrado lo que marcaste")));
        QVERIFY(avisos.first().contains(QStringLiteral("REINICIA EL IPHONE")));
    }

    // The roll's paths are the listed iPhone's: on another one the same names
    // are other photos. Another iPhone selected at the tap, or while the
    // owner answers, stops the copy or the deletion with a sentence.
    void otroIPhoneNoSeToca_data()
    {
        // The three moments at which the selected iPhone can change: with the question already
        // open, while the password is being asked, and before the copy button is pressed.
        QTest::addColumn<QString>("accion");
        QTest::newRow("borrar, otro al pulsar") << "borrar";
        QTest::newRow("borrar, otro tras la contraseña") << "contraseña";
        QTest::newRow("copiar, otro al pulsar") << "copiar";
    }

    void otroIPhoneNoSeToca()
    {
        QFETCH(QString, accion);
        auto m = modelo(true);
        QVERIFY(m);
        m->elegir(kUdid);
        // Both operations are given answers that would succeed, so the zero runs counted at the
        // end mean that nothing was started, not that something failed.
        motor({caso("borrar-elegidas-de-verdad", {json({{"tipo", "fin"}, {"borrados", 1}})}),
               caso("copiar-elegidas", {json({{"tipo", "fin"}, {"copiados", 1}})})});
        Cerradura c;
        bool cerrado = false;
        VistaSeleccionFotos v(*m, c, [this](const QString &t) { avisos << t; }, [&] { cerrado = true; });
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(!v.seleccion().cargando(), 15000);
        QCOMPARE(v.udidLeido(), kUdid);
        v.seleccion().alternar(QStringLiteral("100APPLE/IMG_0002"));
        const QString frase = QStringLiteral("Esto era para el iPhone «Ana», que ya no es el elegido. No he tocado nada.");
        // While the iPhone that was listed is still the chosen one there is no objection, so no
        // sentence comes back.
        QCOMPARE(m->otroIPhone(kUdid, QStringLiteral("Ana")), std::nullopt);
        // The password hook needs the model without taking it over; `m` keeps owning it until the
        // test ends.
        Modelo *crudo = m.get();
        if (accion == QLatin1String("copiar")) {
            m->elegir(kOtro);
            boton(&v, QStringLiteral("copiar"))->click();
        } else {
            boton(&v, QStringLiteral("borrar"))->click();
            QTRY_VERIFY(!v.hojas().abiertas().isEmpty());
            auto *pregunta = qobject_cast<QMessageBox *>(v.hojas().abiertas().last());
            QVERIFY(pregunta);
            QCOMPARE(pregunta->text(), VistaSeleccionFotos::tituloBorrar(QStringLiteral("Ana")));
            // For the password row the change is only prepared here and happens inside the prompt,
            // after the question has been accepted. In the other deletion row the iPhone changes
            // now, between the question and its answer.
            if (accion == QLatin1String("contraseña"))
                alPedir = [crudo] { crudo->elegir(kOtro); };
            else
                m->elegir(kOtro);
            botonConTexto(pregunta, QStringLiteral("Borrar del iPhone"))->click();
        }
        QTRY_COMPARE(v.mensaje(), std::optional<QString>(frase));
        QVERIFY(frase.contains(QStringLiteral("«Ana»")));
        // Only the password row gets as far as asking. In the other deletion row the mismatch is
        // found right after the question, before the owner is bothered, so the check has to be
        // made both before and after the password.
        QCOMPARE(motivos.size(), accion == QLatin1String("contraseña") ? 1 : 0);
        QTest::qWait(300);
        QVERIFY(!cerrado);
        QCOMPARE(corridasDe(QStringLiteral("borrar-elegidas-de-verdad")).size(), 0);
        QCOMPARE(corridasDe(QStringLiteral("copiar-elegidas")).size(), 0);
        // The mark survives the refusal, so going back to the first iPhone does not mean choosing
        // again.
        QCOMPARE(v.seleccion().marcados().size(), 1);
    }

    // Files left out of a copy for their names are said, with the copy's
    // sentence or at once when nothing else is marked.
    void copiaQueDejaNombresFuera()
    {
        auto m = modelo();
        QVERIFY(m);
        QJsonArray lista = carrete();
        lista.append(entrada("100APPLE", "../../x.HEIC", "foto", 1, false));
        // The script is written out in full because `motor()` always lists the plain `carrete()`,
        // without the odd entry.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{caso("red", {json({{"tipo", "red"}})}),
                                    caso("listar-carrete", {json({{"tipo", "carrete"}, {"lista", lista}})}),
                                    caso("copiar-elegidas", {json({{"tipo", "fin"}, {"copiados", 1}})})});
        Cerradura c;
        bool cerrado = false;
        VistaSeleccionFotos v(*m, c, [this](const QString &t) { avisos << t; }, [&] {
            cerrado = true;
        });
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(!v.seleccion().cargando(), 15000);
        // The id of the odd item is looked up and not spelled out, so the test does not depend on
        // how ids are made from such a name. It is the only one with a slash in it.
        QString raro;
        for (const ElementoGaleria &e : v.seleccion().elementos())
            if (e.principal.nombre.contains(QLatin1Char('/')))
                raro = e.id;
        QVERIFY(!raro.isEmpty());
        v.seleccion().alternar(raro);
        boton(&v, QStringLiteral("copiar"))->click();
        // Nothing is left to copy, so no run starts. The sentence appears in the picker at once
        // and the picker stays open.
        QCOMPARE(v.mensaje(), std::optional<QString>(VistaSeleccionFotos::textoNoSeCopian(1)));
        QVERIFY(!cerrado);
        v.ponerMensaje(std::nullopt);

        // The odd item is still marked, so this second copy has one file that goes and one that is
        // left out.
        v.seleccion().alternar(QStringLiteral("100APPLE/IMG_0002"));
        v.hide();   // as the sheet is once the copy has started
        // `click()` works on a hidden button; only a disabled one would ignore it.
        boton(&v, QStringLiteral("copiar"))->click();
        QVERIFY(cerrado);
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 1, 15000);
        QCOMPARE(avisos.first(),
                 QStringLiteral("Copiado 1 archivo al ordenador.\n\n") + VistaSeleccionFotos::textoNoSeCopian(1));
        // The file left out is absent from the list the engine received, not merely mentioned in
        // the sentence.
        QCOMPARE(textos(corridasDe(QStringLiteral("copiar-elegidas")).first().value("listas").toObject().begin()->toArray()),
                 QStringList{"/DCIM/100APPLE/IMG_0002.JPG"});
    }

    // Opened while another run holds the task: the sheet says what it waits
    // for, and reads the roll when that run ends, however it ends.
    void esperaALaOtraCorrida_data()
    {
        QTest::addColumn<bool>("cancelada");
        QTest::newRow("termina") << false;
        QTest::newRow("cancelada") << true;
    }

    void esperaALaOtraCorrida()
    {
        QFETCH(bool, cancelada);
        auto m = modelo();
        QVERIFY(m);
        // The other run only sleeps. In the first row it ends by itself; in the cancelled one the
        // sleep is much longer, so that `cancelar()` is what ends it.
        motor({QJsonObject{{"prefijo", QJsonArray{"borrar-elegidas"}},
                           {"pasos", QJsonArray{QJsonObject{{"dormir", cancelada ? 120 : 2}}}}}});
        // The task takes one run at a time, so one the model may have started has to finish first,
        // or the deletion below would be refused.
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 15000);
        QVERIFY(m->tarea().borrarElegidas(kUdid, {QStringLiteral("/DCIM/100APPLE/X.JPG")}, {}));
        Cerradura c;
        VistaSeleccionFotos v(*m, c, {}, {});
        v.show();
        // Looked at without waiting: the picker must know from the start whom it waits for, and it
        // names that run by its title. No listing has been tried yet.
        QCOMPARE(v.esperandoA(), std::optional<QString>(QStringLiteral("Borrando lo que has marcado")));
        QCOMPARE(v.findChild<QLabel *>(QStringLiteral("cargandoTexto"))->text(),
                 VistaSeleccionFotos::textoEsperando(QStringLiteral("Borrando lo que has marcado")));
        QVERIFY(v.seleccion().cargando());
        if (cancelada)
            m->tarea().cancelar();
        QTRY_VERIFY_WITH_TIMEOUT(!v.seleccion().cargando(), 20000);
        QVERIFY(!v.falloListado());
        QCOMPARE(v.modeloRejilla().rowCount(), 5);
        // Exactly one listing: the picker waits for its turn and does not try again and again
        // while the task is busy.
        QCOMPARE(corridasDe(QStringLiteral("listar-carrete")).size(), 1);
    }

    // A listing that fails says why in the sheet and offers to try again.
    void listadoQueFalla()
    {
        auto m = modelo();
        QVERIFY(m);
        // The engine prints a plain line, not a notice, and exits with 1. That line is the only
        // explanation there is, so it has to reach the text of the failure.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{caso("red", {json({{"tipo", "red"}})}),
                                    QJsonObject{{"prefijo", QJsonArray{"listar-carrete"}},
                                                {"pasos", QJsonArray{QJsonObject{{"linea", "El iPhone está bloqueado"}}}},
                                                {"estado", 1}}});
        Cerradura c;
        VistaSeleccionFotos v(*m, c, {}, {});
        v.resize(VistaSeleccionFotos::kAnchoIdeal, VistaSeleccionFotos::kAltoIdeal);
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(v.falloListado().has_value(), 20000);
        QVERIFY(v.falloListado()->contains(QStringLiteral("El iPhone está bloqueado")));
        QVERIFY(!v.seleccion().cargando());
        QVERIFY(v.findChild<QWidget *>(QStringLiteral("fallo"))->isVisible());
        QCOMPARE(v.findChild<QLabel *>(QStringLiteral("falloTexto"))->text(), *v.falloListado());
        // Pending layout and paint events are handled before the picture is taken, so it shows the
        // final state of the sheet.
        QApplication::processEvents();
        QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("brezal-selector-fallo.png"))));

        // From here the listing works again, so the retry button has something to find.
        motor();
        boton(&v, QStringLiteral("otraVez"))->click();
        // Both conditions are needed. After the failure `cargando()` was already false, so alone
        // it could be true before the new listing had brought anything; the 5 rows prove that it
        // did.
        QTRY_VERIFY_WITH_TIMEOUT(!v.seleccion().cargando() && v.modeloRejilla().rowCount() == 5, 20000);
        QVERIFY(!v.falloListado());
        QVERIFY(v.rejilla().isVisible());
    }

    // A name from the iPhone is shown as it is in the tile's tooltip, never
    // read as markup.
    void consejoComoTextoLlano()
    {
        SeleccionFotos s;
        s.ponerElementos(ElementoGaleria::agrupar(fotosDe({entrada("100APPLE", "<b>Hola</b><img src=x>.JPG", "foto", 10, true)})));
        s.ponerCargando(false);
        Galeria g(banco->raiz() + QStringLiteral("/minis"));
        ModeloRejilla r(s, g);
        QCOMPARE(r.rowCount(), 1);
        const QString consejo = r.data(r.index(0), Qt::ToolTipRole).toString();
        // A tooltip may be drawn as rich text, so it is read here the way Qt would do it. If the
        // name were not escaped, `<b>` and `<img>` would be taken as tags and be missing from the
        // plain text.
        QTextDocument d;
        d.setHtml(consejo);
        QCOMPARE(d.toPlainText(), ModeloRejilla::consejo(*r.elemento(0)));
        QVERIFY(d.toPlainText().startsWith(QStringLiteral("<b>Hola</b><img src=x>.JPG · ")));
    }

    // From the keyboard: the arrows move a visible current tile, Space marks
    // it, Return opens it large.
    void tecladoEnLaRejilla()
    {
        auto m = modelo();
        QVERIFY(m);
        Cerradura c;
        VistaSeleccionFotos v(*m, c, {}, {});
        v.resize(VistaSeleccionFotos::kAnchoIdeal, VistaSeleccionFotos::kAltoIdeal);
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(!v.seleccion().cargando(), 15000);
        RejillaFotos &r = v.rejilla();
        QVERIFY(r.selectionMode() != QAbstractItemView::NoSelection);
        r.setFocus();
        // Gives the arrows a known start: from row 0, one press to the right has to land on row 1.
        r.setCurrentIndex(v.modeloRejilla().index(0));
        QTest::keyClick(&r, Qt::Key_Right);
        QCOMPARE(r.currentIndex().row(), 1);
        const QString id = v.modeloRejilla().elemento(1)->id;
        // Space marks the current tile, and the same key takes the mark off again. The comparison
        // is with the whole set, so a mark on a neighbouring tile would fail too.
        QTest::keyClick(&r, Qt::Key_Space);
        QCOMPARE(v.seleccion().marcados(), QSet<QString>{id});
        QTest::keyClick(&r, Qt::Key_Space);
        QVERIFY(v.seleccion().marcados().isEmpty());
        QTest::keyClick(&r, Qt::Key_Return);
        // Polled until the large view has an item; it must be the tile under the keyboard, not one
        // of the marked items, as none is marked now.
        QTRY_VERIFY(v.mirando());
        QCOMPARE(v.mirando()->id, id);
    }

    // Red only while it can act: disabled, the delete button looks disabled.
    void botonRojoSoloSiActua()
    {
        auto m = modelo();
        QVERIFY(m);
        Cerradura c;
        VistaSeleccionFotos v(*m, c, {}, {});
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(!v.seleccion().cargando(), 15000);
        auto *borrar = boton(&v, QStringLiteral("borrar"));
        // Nothing is marked yet, which is enough to turn the button off even with an iPhone
        // connected.
        QVERIFY(!borrar->isEnabled());
        // The colour is set for each state of the palette. A red given to all states at once would
        // also paint the disabled button and fail here.
        QVERIFY(borrar->palette().color(QPalette::Disabled, QPalette::ButtonText) != Colores::rojo());
        QCOMPARE(borrar->palette().color(QPalette::Active, QPalette::ButtonText), Colores::rojo());
    }

    // The iPhone unplugged while the picker is open with marks: both buttons
    // go off and the footer says what to do, instead of buttons that do
    // nothing when pressed; plugged in again, they come back.
    void sinIPhoneLosBotonesSeApagan()
    {
        auto m = modelo();
        QVERIFY(m);
        Cerradura c;
        VistaSeleccionFotos v(*m, c, [this](const QString &t) { avisos << t; }, {});
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(!v.seleccion().cargando(), 15000);
        // One mark is needed first: without it both buttons would be off anyway and the unplugging
        // would prove nothing.
        v.seleccion().alternar(QStringLiteral("100APPLE/IMG_0002"));
        auto *aviso = v.findChild<QLabel *>(QStringLiteral("sinIPhone"));
        QVERIFY(aviso);
        QVERIFY(!aviso->isVisible());
        QVERIFY(boton(&v, QStringLiteral("copiar"))->isEnabled());
        QVERIFY(boton(&v, QStringLiteral("borrar"))->isEnabled());

        banco->conectarIPhones({});
        // Changing the fakes is not enough: the model has to be asked to search again, and the
        // checks wait for that search to end.
        m->refrescar(true);
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        QVERIFY(!m->seleccionado());
        QVERIFY(!boton(&v, QStringLiteral("copiar"))->isEnabled());
        QVERIFY(!boton(&v, QStringLiteral("borrar"))->isEnabled());
        QVERIFY(aviso->isVisible());
        QCOMPARE(aviso->text(), QStringLiteral("Sin iPhone conectado. Conecta el iPhone con el cable y vuelve a probar."));
        // Unplugging turns the buttons off but does not touch the marks, so they are still there
        // when the iPhone returns.
        QCOMPARE(v.seleccion().marcados().size(), 1);
        // The width goes into the file name, so the second picture does not overwrite the first.
        for (const QSize tam : {QSize(940, 700), QSize(1400, 1000)}) {
            v.resize(tam);
            QCoreApplication::processEvents();
            QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("brezal-carrete-sin-iphone-%1.png").arg(tam.width()))));
        }

        // The same identifier as before: it is the same iPhone coming back, not another one.
        IPhoneFalso ana;
        ana.udid = kUdid;
        ana.nombre = QStringLiteral("Ana");
        banco->conectarIPhones({ana});
        m->refrescar(true);
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        QTRY_VERIFY(m->seleccionado());
        // On again without marking anything, thanks to the mark kept while the iPhone was away.
        QVERIFY(boton(&v, QStringLiteral("copiar"))->isEnabled());
        QVERIFY(!aviso->isVisible());
    }

    void copiarCierraYEmpieza()
    {
        auto m = modelo();
        QVERIFY(m);
        motor({caso("copiar-elegidas", {json({{"tipo", "fin"}, {"copiados", 1}})})});
        Cerradura c;
        bool cerrado = false;
        std::unique_ptr<VistaSeleccionFotos> v;
        v = std::make_unique<VistaSeleccionFotos>(*m, c, [this](const QString &t) { avisos << t; }, [&] {
            // The flag tells that the picker asked to be closed; hiding it is what its sheet would
            // do, and it makes the summary go to the window.
            cerrado = true;
            v->hide();
        });
        v->show();
        QTRY_VERIFY_WITH_TIMEOUT(!v->seleccion().cargando(), 15000);
        QVERIFY(!boton(v.get(), QStringLiteral("copiar"))->isEnabled());
        v->seleccion().alternar(QStringLiteral("100APPLE/IMG_0002"));
        QVERIFY(boton(v.get(), QStringLiteral("copiar"))->isEnabled());
        boton(v.get(), QStringLiteral("copiar"))->click();
        // Checked right after the click: a copy asks for no confirmation or password, so the
        // picker closes at once and the run goes on without it.
        QVERIFY(cerrado);
        QTRY_COMPARE_WITH_TIMEOUT(m->tarea().titulo(), QStringLiteral("Copiando lo que has marcado"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 15000);
        const auto copias = corridasDe(QStringLiteral("copiar-elegidas"));
        QCOMPARE(copias.size(), 1);
        const QStringList argv = textos(copias.first().value("argv").toArray());
        // The fourth argument is the destination. The task keeps the same folder as the place of
        // its result, which the next check confirms.
        QCOMPARE(argv.value(3), m->carpetaFotos());
        QCOMPARE(m->tarea().carpetaResultado(), std::optional<QString>(m->carpetaFotos()));
        // The whole list is compared, so the summary must have come exactly once, in the singular
        // for one file.
        QCOMPARE(avisos, QStringList{QStringLiteral("Copiado 1 archivo al ordenador.")});
    }

    // --- From the photos page, thumbnails and the large view ---------------

    void desdeLaPaginaConMiniaturas()
    {
        auto m = modelo();
        QVERIFY(m);
        // Full-size copies on the computer for some of the roll.
        const QString fotos = m->carpetaFotos() + QStringLiteral("/100APPLE");
        // The copies sit in a folder named like the iPhone's, under the photos folder, because
        // that is how a file of the roll is matched with its copy.
        QDir().mkpath(fotos);
        const QList<QColor> colores{QColor(200, 80, 60), QColor(60, 140, 200), QColor(90, 170, 90)};
        const QStringList nombres{"IMG_0001.HEIC", "IMG_0002.JPG", "IMG_0004.HEIC"};
        for (int k = 0; k < nombres.size(); ++k) {
            QImage i(640, 480, QImage::Format_RGB32);
            i.fill(colores.at(k));
            // The format is given by hand: from the file name Qt would try to write HEIC for two
            // of them. The content is JPEG whatever the extension says.
            QVERIFY(i.save(fotos + QLatin1Char('/') + nombres.at(k), "jpeg"));
        }

        PanelFotos p(*m, [this](const QString &t) { avisos << t; });
        p.resize(940, 700);
        p.show();
        // A lambda called on the spot. The cast on its last return gives both returns the same
        // type, which the compiler needs to deduce one; a bare `nullptr` would not do.
        auto *tile = [&p] {
            for (auto *b : p.findChildren<BotonGrande *>())
                if (b->titulo() == QLatin1String("Elegir fotos a mano"))
                    return b;
            return static_cast<BotonGrande *>(nullptr);
        }();
        QVERIFY(tile && tile->isEnabled());
        tile->click();
        QVERIFY(p.eligiendo());
        QTRY_VERIFY(p.hojaElegir());
        auto *v = p.hojaElegir()->findChild<VistaSeleccionFotos *>();
        QVERIFY(v);
        QTRY_VERIFY_WITH_TIMEOUT(!v->seleccion().cargando(), 15000);
        // Waiting only for `!preparando()` could succeed before the gallery had begun, so the test
        // also asks for some work to have been counted.
        QTRY_VERIFY_WITH_TIMEOUT(v->galeria().porPreparar() > 0 && !v->galeria().preparando(), 20000);
        QCOMPARE(v->galeria().porPreparar(), 7);
        // Three images were saved on the computer above, and three thumbnails are expected to come
        // out.
        QCOMPARE(v->galeria().preparadas(), 3);
        // The model hands out the picture through its own role; the first tile belongs to
        // `IMG_0001`, which has a copy on the computer.
        QTRY_VERIFY(!v->modeloRejilla().data(v->modeloRejilla().index(0), ModeloRejilla::ImagenRol).isNull());

        v->seleccion().alternar(QStringLiteral("100APPLE/IMG_0002"));
        v->seleccion().alternar(QStringLiteral("100APPLE/IMG_0004"));
        QApplication::processEvents();
        QVERIFY(p.hojaElegir()->grab().save(Capturas::ruta(QStringLiteral("brezal-selector.png"))));
        for (const QSize &lado : {QSize(940, 700), QSize(1400, 1000)}) {
            v->resize(lado);
            QApplication::processEvents();
            QVERIFY(v->grab().save(Capturas::ruta(QStringLiteral("brezal-selector-%1.png").arg(lado.width()))));
        }

        // The large view: the item's thumbnail, its kind, size and files.
        v->ponerMirando(*v->modeloRejilla().elemento(0));
        QTRY_VERIFY(v->findChild<VistaFotoGrande *>());
        QDialog *grandeHoja = v->hojas().abiertas().last();
        auto *grande = grandeHoja->findChild<VistaFotoGrande *>();
        QVERIFY(grande);
        QVERIFY(grande->findChild<QWidget *>(QStringLiteral("imagen")));
        QCOMPARE(grande->findChild<QLabel *>(QStringLiteral("cuenta"))->text(), QStringLiteral("2 archivos en el iPhone"));
        // Not copied, even though its HEIC was saved above: the status comes from the listing,
        // where the MOV is marked as missing.
        QCOMPARE(grande->findChild<QLabel *>(QStringLiteral("estado"))->text(),
                 QStringLiteral("NO está copiada en el ordenador"));
        QApplication::processEvents();
        QVERIFY(grandeHoja->grab().save(Capturas::ruta(QStringLiteral("brezal-foto-grande.png"))));
        botonConTexto(grande, QStringLiteral("Cerrar"))->click();
        QTRY_VERIFY(!v->mirando());
        // Looking at a photo large and closing it does not change what is marked.
        QCOMPARE(v->seleccion().marcados().size(), 2);

        // Closing clears the page's flag; a second showing draws from disk
        // and asks nobody for thumbnails.
        boton(v, QStringLiteral("cerrar"))->click();
        QTRY_VERIFY(!p.eligiendo());
        QTRY_VERIFY(!p.hojaElegir());
        banco->olvidarLlamadas();
        // Opens the picker through the page's flag this time, without the tile; the sheet has to
        // follow the flag both ways.
        p.ponerEligiendo(true);
        QTRY_VERIFY(p.hojaElegir());
        auto *otra = p.hojaElegir()->findChild<VistaSeleccionFotos *>();
        QTRY_VERIFY_WITH_TIMEOUT(!otra->seleccion().cargando(), 15000);
        // A new picker begins with no marks: they last as long as the picker that holds them.
        QVERIFY(otra->seleccion().marcados().isEmpty());
        QTRY_VERIFY(!otra->modeloRejilla().data(otra->modeloRejilla().index(0), ModeloRejilla::ImagenRol).isNull());
        // Only what no way could make is asked for again, and nothing is made anew.
        QTRY_VERIFY_WITH_TIMEOUT(otra->galeria().porPreparar() == 3 && !otra->galeria().preparando(), 20000);
        // The pictures made the first time were found again, so none had to be prepared now,
        // although 3 were still asked for.
        QCOMPARE(otra->galeria().preparadas(), 0);
    }
};

QTEST_MAIN(PruebaVistaSeleccion)
#include "tst_vistaseleccion.moc"
