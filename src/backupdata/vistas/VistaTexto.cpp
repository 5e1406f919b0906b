#include "backupdata/vistas/VistaTexto.h"

#include "backupdata/CarpetaDatos.h"
#include "backupdata/vistas/PiezasVisor.h"
#include "core/RutaSegura.h"
#include "core/SegundoPlano.h"
#include "ui/Colores.h"
#include "ui/vistas/DisposicionConEmoji.h"
#include "ui/PinturasEmoji.h"
#include "ui/TextoConEmoji.h"
#include "ui/Letra.h"
#include "ui/vistas/Rotulo.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QPointer>
#include <QScreen>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QtMath>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Each turn of the event loop does at most this much of marking a new query
// in a long text, so the window keeps answering.
constexpr qint64 kTurnoMs = 6;
// A paint lays out and draws lines for at most this long; the rest of the
// lines in view follow in the next turns, so no line that Qt finds dear to
// lay out holds the window.
constexpr qint64 kPintarMs = 16;
// The area is drawn again from a timer: asked for from within a turn, a
// paint was queued behind the one just done and ran before the event loop's
// timers, two paints of tens of milliseconds each on a busy machine in one
// stall of the window. For emoji pictures that came, no sooner than this
// after its last paint ended; for lines below not laid out yet, in the next
// turn.
constexpr int kEntrePinturasMs = 16;
// A line that costs more than this many letters to lay out (an emoji costs
// forty) is laid out in pieces of at most that cost: the text area lays out a
// line whole the moment any of it shows (and again for a new width or a new
// query), on the window's thread: a line of a megabyte holds the window for a
// fifth of a second and more. Below it, a line is laid out in a few
// milliseconds: a paragraph of a long message, some thousands of words, is
// one line, wrapped as it is.
constexpr qsizetype kLineaMaxima = 20000;

// Where a piece of the line [desde, fin) that may reach `corte` ends: where
// the line may wrap (after a space, between two emoji), so that no word, emoji
// sequence or letter with its accents is split; only in a word longer than a
// piece, at the edge of a character. Never at `desde`.
qsizetype finDePieza(const QString &texto, qsizetype desde, qsizetype corte, qsizetype fin)
{
    // Whether the line may wrap at a place depends on the few characters
    // around it; a wrap farther back than this leaves the piece short.
    constexpr qsizetype kVentana = 1024;
    const qsizetype inicio = std::max(desde, corte - kVentana);
    const qsizetype final = std::min(fin, corte + 64);
    QTextBoundaryFinder lineas(QTextBoundaryFinder::Line, texto.constData() + inicio, int(final - inicio));
    lineas.setPosition(int(corte - inicio));
    // The window's own first place is no wrap (where it is the piece's start,
    // it is no end).
    const qsizetype ajuste = lineas.isAtBoundary() ? corte - inicio : lineas.toPreviousBoundary();
    if (ajuste > 0)
        return inicio + ajuste;
    QTextBoundaryFinder letras(QTextBoundaryFinder::Grapheme, texto.constData() + inicio, int(final - inicio));
    letras.setPosition(int(corte - inicio));
    if (letras.isAtBoundary() && corte > desde)
        return corte;
    if (const qsizetype antes = letras.toPreviousBoundary(); antes > 0)
        return inicio + antes;
    // A single character dearer than a piece stays whole.
    letras.setPosition(int(corte - inicio));
    const qsizetype despues = letras.toNextBoundary();
    return despues > 0 ? inicio + despues : final;
}

// The text as shown: a line that costs more than kLineaMaxima laid out in
// pieces, each on a line of the document of its own. `piezas` gets, in
// ascending order, the numbers of the document's lines that go on the line
// before them.
QString paraMostrar(const QString &texto, QList<int> *piezas)
{
    // Most texts have no such line: they are shown as they are, uncopied.
    bool larga = false;
    for (qsizetype desde = 0; desde < texto.size() && !larga;) {
        qsizetype fin = texto.indexOf(QLatin1Char('\n'), desde);
        if (fin < 0)
            fin = texto.size();
        larga = fin - desde > kLineaMaxima / Texto::kCosteEmoji
                && Texto::hastaCoste(QStringView(texto).first(fin), desde, kLineaMaxima) < fin;
        desde = fin + 1;
    }
    if (!larga)
        return texto;
    QString r;
    r.reserve(texto.size() + texto.size() / (kLineaMaxima / Texto::kCosteEmoji) + 1);
    int linea = 0;
    for (qsizetype desde = 0; desde < texto.size();) {
        qsizetype fin = texto.indexOf(QLatin1Char('\n'), desde);
        if (fin < 0)
            fin = texto.size();
        for (qsizetype corte = Texto::hastaCoste(QStringView(texto).first(fin), desde, kLineaMaxima); corte < fin;
             corte = Texto::hastaCoste(QStringView(texto).first(fin), desde, kLineaMaxima)) {
            const qsizetype hasta = finDePieza(texto, desde, corte, fin);
            if (hasta >= fin)
                break;
            r += QStringView(texto).mid(desde, hasta - desde);
            r += QLatin1Char('\n');
            piezas->append(++linea);
            desde = hasta;
        }
        r += QStringView(texto).mid(desde, fin - desde);
        if (fin < texto.size()) {
            r += QLatin1Char('\n');
            ++linea;
        }
        desde = fin + 1;
    }
    return r;
}

}

// Marks the query in each line as the text is drawn: a query typed in one
// line never spans two. A new query is marked a slice of lines at a time,
// from the first line in view, so a long text never holds up a key press.
//
// It belongs to its document (and is built with it, on whichever thread
// builds that): attached to a full document, it would mark every line again
// in one go.
class Marcador : public QSyntaxHighlighter
{
public:
    explicit Marcador(QTextDocument *doc)
        : QSyntaxHighlighter(doc)
    {
        turno.setSingleShot(true);
        turno.setInterval(0);
        QObject::connect(&turno, &QTimer::timeout, [this] { seguir(); });
    }

    void ponerConsulta(const QString &c, const QPlainTextEdit &area)
    {
        consulta = Texto::Busqueda(c);
        inicio = area.cursorForPosition(QPoint(0, 0)).block();
        if (!inicio.isValid())
            inicio = document()->begin();
        siguiente = inicio;
        restantes = document()->blockCount();
        seguir();
    }

    bool marcando() const { return restantes > 0; }

protected:
    void highlightBlock(const QString &) override
    {
        if (consulta.vacia())
            return;
        QTextCharFormat f;
        f.setBackground(QColor(0xFF, 0xD6, 0x0A));
        f.setForeground(Qt::black);
        // Searched in the line with its emoji, marked on the line as laid
        // out (one object for each emoji).
        QList<int> inicios;
        const QString real = TextoConEmoji::real(currentBlock(), &inicios);
        int n = 0;
        for (const Texto::Tramo &t : consulta.tramos(real)) {
            const auto desde = std::upper_bound(inicios.cbegin(), inicios.cend(), t.inicio) - 1;
            const auto hasta = std::lower_bound(inicios.cbegin(), inicios.cend(), t.inicio + t.largo);
            // Two matches side by side stay two marks, not one long one.
            f.setProperty(QTextFormat::UserProperty, n++ % 2);
            setFormat(int(desde - inicios.cbegin()), int(hasta - desde), f);
        }
    }

private:
    void seguir()
    {
        QElapsedTimer reloj;
        reloj.start();
        while (restantes > 0 && reloj.elapsed() < kTurnoMs) {
            if (!siguiente.isValid())
                siguiente = document()->begin();
            // A line without a mark that gets none is left alone: marking it
            // again would only lay it out again (dear for lines of emoji).
            if (!siguiente.layout()->formats().isEmpty()
                || !consulta.tramos(TextoConEmoji::real(siguiente)).isEmpty())
                rehighlightBlock(siguiente);
            siguiente = siguiente.next();
            --restantes;
        }
        if (restantes > 0)
            turno.start();
    }

    Texto::Busqueda consulta{QString()};
    QTextBlock inicio;
    QTextBlock siguiente;
    int restantes = 0;
    // A child, so that it follows the document to the GUI thread.
    QTimer turno{this};
};

namespace {

// The document of the text as shown, built off the GUI thread. One that never
// reaches its view (the view closed first) is deleted on its own thread.
struct DocumentoListo
{
    QTextDocument *documento = nullptr;
    DisposicionConEmoji *disposicion = nullptr;
    Marcador *marcador = nullptr;
    QString contenido;
    TextoConEmoji::Medidas medidas;
    // Its emoji, each once, in the order they come.
    QStringList grafemas;

    DocumentoListo() = default;
    DocumentoListo(const DocumentoListo &) = delete;
    DocumentoListo &operator=(const DocumentoListo &) = delete;
    ~DocumentoListo()
    {
        if (!documento)
            return;
        if (documento->thread() == QThread::currentThread())
            delete documento;
        else
            documento->deleteLater();
    }
};

// The whole document is filled and its lines given their layouts here: put
// into a shown document on the GUI thread, a text of megabytes (a text of
// 5 MB has some 160,000 lines) held the window for tens of milliseconds at a
// time whenever the document's own tables grew, and the view lays out every
// line again on the document's arrival and on each resize, creating the
// layouts it lacks. Its emoji are put in as objects (TextoConEmoji): laid out
// by Qt, each would have its picture unpacked on every measure.
// `alEmpezar` hears, before the document is built, the emoji a first screen
// of `pantalla` may show: its pictures take longer to make than the rest.
std::shared_ptr<DocumentoListo> construir(const QString &contenido, const QFont &letra, qreal margen,
                                          QThread *destino, const QSize &pantalla,
                                          const std::function<void(const QFont &, const QStringList &)> &alEmpezar)
{
    auto r = std::make_shared<DocumentoListo>();
    r->contenido = contenido;
    QList<int> piezas;
    const QString mostrado = paraMostrar(contenido, &piezas);
    auto *doc = new QTextDocument;
    // Read-only: an undo history would only keep a second copy of the text.
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(letra);
    doc->setDocumentMargin(margen);
    // The emoji's room is known before the layout is made, and the layout
    // before the text comes, as the marker needs both.
    const TextoConEmoji::Medidas medidas = TextoConEmoji::medir(letra);
    r->medidas = medidas;
    r->disposicion = new DisposicionConEmoji(doc, medidas);
    doc->setDocumentLayout(r->disposicion);
    r->marcador = new Marcador(doc);
    const TextoConEmoji::Letras letras = medidas.enColor ? TextoConEmoji::letras(letra)
                                                         : TextoConEmoji::Letras{QRawFont::fromFont(letra), QRawFont()};
    if (medidas.enColor) {
        // The text opens at its top: its first emoji, as many as the screen
        // has room for, each at least one code unit of the text.
        const qsizetype sitios =
            qsizetype(qCeil(pantalla.width() / std::max<qreal>(1, medidas.avance)))
            * qCeil(pantalla.height() / std::max<qreal>(1, medidas.ascenso + medidas.descenso));
        alEmpezar(TextoConEmoji::letraDeEmoji(medidas),
                  TextoConEmoji::primeros(QStringView(mostrado).first(std::min(mostrado.size(), 2 * sitios)), letras,
                                          sitios));
    }
    r->grafemas = TextoConEmoji::llenar(doc, mostrado, letras);
    TextoConEmoji::marcarPiezas(doc, piezas);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        b.layout();
    doc->moveToThread(destino);
    r->documento = doc;
    return r;
}

}

// The text area: a read-only plain text drawn line by line, whose emoji come
// from their kept pictures (the document's layout draws them).
class AreaTexto : public QPlainTextEdit
{
public:
    AreaTexto()
    {
        repintar.setSingleShot(true);
        repintar.setTimerType(Qt::PreciseTimer);
        QObject::connect(&repintar, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
        avisarTamano.setSingleShot(true);
        avisarTamano.setInterval(0);
        QObject::connect(&avisarTamano, &QTimer::timeout, this, [this] {
            QAbstractTextDocumentLayout *disposicion = document()->documentLayout();
            Q_EMIT disposicion->documentSizeChanged(disposicion->documentSize());
        });
        midiendo.setSingleShot(true);
        midiendo.setInterval(0);
        QObject::connect(&midiendo, &QTimer::timeout, this, [this] { seguirMidiendo(); });
    }

    // Draws the area again `separacion` ms after its last paint at the
    // soonest, and never in the turn that asks.
    void repintarLuego(int separacion)
    {
        const qint64 pasado = desdeLaPintura.isValid() ? desdeLaPintura.elapsed() : separacion;
        const int espera = int(std::max<qint64>(1, separacion - pasado));
        if (repintar.isActive() && repintar.remainingTime() <= espera)
            return;
        repintar.start(espera);
    }

    // The area lays out the last screenful of lines at once to size its
    // scroll bar, as dear as the first screenful when they hold emoji. Between
    // these two calls (around putting a document in) it does not; the second
    // lays those lines out a turn at a time, then lets it size the bar.
    void aplazarElFinal() { setCenterOnScroll(true); }
    void medirElFinal()
    {
        finalPorMedir = document()->lastBlock();
        // As the area counts it: down to the first line that does not fit.
        altoPorMedir = viewport()->rect().height() - document()->documentMargin() - 1;
        midiendo.start();
    }

protected:
    // What is copied or dragged holds the emoji themselves, not the objects
    // that stand for them.
    QMimeData *createMimeDataFromSelection() const override
    {
        auto *datos = new QMimeData;
        datos->setText(TextoConEmoji::seleccionado(textCursor()));
        return datos;
    }

    // A new width lays every line out again, and the end too: as when the
    // text arrives, the end is laid out a turn at a time.
    void resizeEvent(QResizeEvent *evento) override
    {
        const bool alto = verticalScrollBar()->maximum() > verticalScrollBar()->minimum() && !centerOnScroll();
        if (alto)
            aplazarElFinal();
        QPlainTextEdit::resizeEvent(evento);
        if (alto)
            medirElFinal();
    }

    void paintEvent(QPaintEvent *evento) override
    {
        const auto alAcabar = qScopeGuard([this] { desdeLaPintura.start(); });
        // Lines laid out here for the first time change the document's size,
        // and the scroll bars took it at once: the window, dirty again, was
        // painted a second time before the event loop's timers, two paints in
        // one stall. They hear it in the next turn instead; what this paint
        // laid out it draws itself.
        QAbstractTextDocumentLayout *disposicionDoc = document()->documentLayout();
        const QSizeF tamanoAntes = disposicionDoc->documentSize();
        const auto avisar = qScopeGuard([this, disposicionDoc, tamanoAntes] {
            if (disposicionDoc->documentSize() != tamanoAntes)
                avisarTamano.start();
        });
        const QSignalBlocker sinAvisos(disposicionDoc);
        // As QPlainTextEdit paints a read-only text without placeholder or
        // block backgrounds, line by line.
        QPainter painter(viewport());
        QPointF desplazamiento(contentOffset());
        QRect zona = evento->rect();
        const QRect visible = viewport()->rect();
        const qreal anchoMaximo = document()->documentLayout()->documentSize().width();
        painter.setBrushOrigin(desplazamiento);
        const int maxX = int(desplazamiento.x() + qMax(qreal(visible.width()), anchoMaximo) - document()->documentMargin())
                         + cursorWidth();
        zona.setRight(qMin(zona.right(), maxX));
        painter.setClipRect(zona);
        const QAbstractTextDocumentLayout::PaintContext contexto = getPaintContext();
        painter.setPen(contexto.palette.text().color());
        const bool conCursor = textInteractionFlags() & Qt::TextSelectableByKeyboard;
        QElapsedTimer reloj;
        reloj.start();
        QTextBlock bloque = firstVisibleBlock();
        while (bloque.isValid()) {
            if (reloj.elapsed() >= kPintarMs && bloque.layout()->lineCount() == 0) {
                // The lines below, not yet laid out, are drawn in the next
                // turns; each paint lays out at least one, so they all come.
                repintarLuego(1);
                return;
            }
            const QRectF r = blockBoundingRect(bloque).translated(desplazamiento);
            QTextLayout *disposicion = bloque.layout();
            if (!bloque.isVisible()) {
                desplazamiento.ry() += r.height();
                bloque = bloque.next();
                continue;
            }
            if (r.bottom() >= zona.top() && r.top() <= zona.bottom()) {
                const int inicio = bloque.position();
                const int largo = bloque.length();
                QList<QTextLayout::FormatRange> selecciones;
                for (const QAbstractTextDocumentLayout::Selection &sel : contexto.selections) {
                    const int desde = sel.cursor.selectionStart() - inicio;
                    const int hasta = sel.cursor.selectionEnd() - inicio;
                    if (desde < largo && hasta > 0 && hasta > desde) {
                        QTextLayout::FormatRange o;
                        o.start = desde;
                        o.length = hasta - desde;
                        o.format = sel.format;
                        selecciones.append(o);
                    } else if (!sel.cursor.hasSelection() && sel.format.hasProperty(QTextFormat::FullWidthSelection)
                               && bloque.contains(sel.cursor.position())) {
                        QTextLayout::FormatRange o;
                        QTextLine l = disposicion->lineForTextPosition(sel.cursor.position() - inicio);
                        o.start = l.textStart();
                        o.length = l.textLength();
                        if (o.start + o.length == largo - 1)
                            ++o.length;
                        o.format = sel.format;
                        selecciones.append(o);
                    }
                }
                const bool cursorAqui = conCursor && contexto.cursorPosition >= inicio
                                        && contexto.cursorPosition < inicio + largo;
                disposicion->draw(&painter, desplazamiento, selecciones, zona);
                if (!selecciones.isEmpty())
                    if (auto *conEmoji = qobject_cast<DisposicionConEmoji *>(document()->documentLayout()))
                        conEmoji->repintarSeleccionados(&painter, bloque, desplazamiento, selecciones);
                if (cursorAqui)
                    disposicion->drawCursor(&painter, desplazamiento, contexto.cursorPosition - inicio, cursorWidth());
            }
            desplazamiento.ry() += r.height();
            if (desplazamiento.y() > visible.height())
                break;
            bloque = bloque.next();
        }
        if (backgroundVisible() && !bloque.isValid() && desplazamiento.y() <= zona.bottom()
            && (centerOnScroll() || verticalScrollBar()->maximum() == verticalScrollBar()->minimum()))
            painter.fillRect(QRect(QPoint(zona.left(), int(desplazamiento.y())), zona.bottomRight()), palette().window());
    }

private:
    void seguirMidiendo()
    {
        QElapsedTimer reloj;
        reloj.start();
        while (finalPorMedir.isValid() && altoPorMedir >= 0 && reloj.elapsed() < kTurnoMs) {
            altoPorMedir -= document()->documentLayout()->blockBoundingRect(finalPorMedir).height();
            finalPorMedir = finalPorMedir.previous();
        }
        if (finalPorMedir.isValid() && altoPorMedir >= 0) {
            midiendo.start();
            return;
        }
        setCenterOnScroll(false);
    }

    QTextBlock finalPorMedir;
    qreal altoPorMedir = 0;
    QElapsedTimer desdeLaPintura;
    QTimer repintar;
    // Both run among the event loop's timers, never in the round of posted
    // events that holds a paint: a call queued with a zero timer is a posted
    // event, sent in the same round as the paint the last turn asked for.
    QTimer avisarTamano;
    QTimer midiendo;
};

VistaTexto::VistaTexto(const QString &f, const QString &titulo, std::function<void()> alCerrar, QWidget *padre)
    : VistaTexto(f, std::nullopt, titulo, std::move(alCerrar), padre)
{
}

VistaTexto *VistaTexto::deTexto(const QString &texto, const QString &titulo, std::function<void()> alCerrar,
                                QWidget *padre)
{
    return new VistaTexto(QString(), texto, titulo, std::move(alCerrar), padre);
}

VistaTexto::VistaTexto(const QString &f, std::optional<QString> t, const QString &titulo,
                       std::function<void()> alCerrar, QWidget *padre)
    : QWidget(padre), fichero(f), dado(std::move(t)), area(new AreaTexto)
{
    setMinimumSize(680, 560);
    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);

    auto *copiar = PiezasVisor::boton(QStringLiteral("Copiar todo"), QStringLiteral("doc.on.doc"));
    auto *guardarB = PiezasVisor::boton(QStringLiteral("Guardar"), QStringLiteral("square.and.arrow.down"));
    copiar->setObjectName(QStringLiteral("copiar"));
    guardarB->setObjectName(QStringLiteral("guardar"));
    pila->addLayout(PiezasVisor::cabecera(PiezasVisor::titulo(titulo), {copiar, guardarB}, std::move(alCerrar)));
    // A text given, not read from a file, has no file to save a copy of.
    if (dado)
        guardarB->hide();

    pila->addLayout(PiezasVisor::filaBusqueda(QStringLiteral("Buscar en el texto"), campo, 22, 0, 10));
    pila->addWidget(PiezasVisor::divisor());

    area->setObjectName(QStringLiteral("texto"));
    area->setReadOnly(true);
    area->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    area->setFrameShape(QFrame::NoFrame);
    area->setFont(Letra::sistema(15));
    area->document()->setDocumentMargin(22);
    area->document()->setUndoRedoEnabled(false);
    pila->addWidget(area, 1);
    marcador = new Marcador(area->document());

    connect(campo, &QLineEdit::textChanged, this, [this](const QString &t) { marcador->ponerConsulta(t, *area); });
    connect(copiar, &QPushButton::clicked, this, &VistaTexto::copiarTodo);
    connect(guardarB, &QPushButton::clicked, this, &VistaTexto::guardar);
    cargar();
}

void VistaTexto::empezarPinturas(const QFont &deEmoji, const QStringList &primeros)
{
    if (!pinturas) {
        pinturas = new PinturasEmoji(deEmoji, this);
        connect(pinturas, &PinturasEmoji::llegaron, area, [a = area] { a->repintarLuego(kEntrePinturasMs); });
    }
    if (!primeros.isEmpty())
        pinturas->adelantar(primeros, area->devicePixelRatioF(), primeros.size());
}

void VistaTexto::cargar()
{
    const QString ruta = fichero;
    const QFont letra = area->document()->defaultFont();
    const qreal margen = area->document()->documentMargin();
    QThread *gui = thread();
    // The view may not have its size yet: the screen's bounds what it shows.
    const QScreen *suPantalla = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize pantalla = suPantalla ? suPantalla->availableSize() : QSize(1920, 1080);
    auto alEmpezar = [yo = QPointer<VistaTexto>(this)](const QFont &deEmoji, const QStringList &primeros) {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [yo, deEmoji, primeros] {
                    if (yo)
                        yo->empezarPinturas(deEmoji, primeros);
                },
                Qt::QueuedConnection);
    };
    SegundoPlano::correr(
        this,
        [ruta, dado = dado, letra, margen, gui, pantalla, alEmpezar] {
            if (dado)
                return construir(*dado, letra, margen, gui, pantalla, alEmpezar);
            const auto bytes =
                RutaSegura::leerRegular(ruta, CarpetaDatos::kTopeFichero, nullptr, RutaSegura::Enlace::seguir);
            const QString t = bytes ? Texto::utf8Estricto(*bytes).value_or(QStringLiteral("No se pudo leer."))
                                    : QStringLiteral("No se pudo leer.");
            return construir(t, letra, margen, gui, pantalla, alEmpezar);
        },
        [this](const std::shared_ptr<DocumentoListo> &listo) {
            QTextDocument *doc = std::exchange(listo->documento, nullptr);
            contenido = listo->contenido;
            if (listo->medidas.enColor) {
                empezarPinturas(TextoConEmoji::letraDeEmoji(listo->medidas), {});
                listo->disposicion->ponerPinturas(pinturas);
                // Every picture is made ahead. The text opens at its top: the
                // first of its emoji, as many as the area has room for, are
                // those a person sees first, made at once while the lines
                // are being laid out.
                const QSize vista = area->viewport()->size();
                const qsizetype enVista =
                    qsizetype(qCeil(vista.width() / std::max<qreal>(1, listo->medidas.avance)))
                    * qCeil(vista.height() / std::max<qreal>(1, listo->medidas.ascenso + listo->medidas.descenso));
                pinturas->adelantar(listo->grafemas, area->devicePixelRatioF(), enVista);
            }
            doc->setParent(area);
            // The area deletes its empty first document, and its marker with it.
            marcador = listo->marcador;
            // A text taller than the area brings the scroll bar: its arrival
            // narrows the area and lays out every line again. It comes now,
            // while the area is empty, not after the text. A long line takes
            // several rows: the letters' room is counted too.
            const qint64 filas = doc->blockCount()
                                 + qint64(doc->characterCount()) * area->fontMetrics().averageCharWidth()
                                       / std::max(1, area->viewport()->width());
            const bool alto = filas * area->fontMetrics().lineSpacing() > area->viewport()->height();
            if (alto) {
                area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                area->aplazarElFinal();
            }
            area->setDocument(doc);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            if (alto)
                area->medirElFinal();
            leido = true;
            if (!campo->text().isEmpty())
                marcador->ponerConsulta(campo->text(), *area);
            Q_EMIT cambiado();
        });
}

bool VistaTexto::marcando() const
{
    return marcador->marcando();
}

void VistaTexto::ponerBusqueda(const QString &busqueda)
{
    campo->setText(busqueda);
}

QList<Texto::Tramo> VistaTexto::marcados() const
{
    QList<Texto::Tramo> r;
    int linea = 0;
    QList<int> inicios;
    for (QTextBlock b = area->document()->begin(); b.isValid(); b = b.next()) {
        const QString real = TextoConEmoji::real(b, &inicios);
        for (const QTextLayout::FormatRange &f : b.layout()->formats())
            r.append({linea + inicios.at(f.start), inicios.at(f.start + f.length) - inicios.at(f.start)});
        // A piece goes on its line: no line break between them.
        linea += int(real.size()) + (TextoConEmoji::continua(b.next()) ? 0 : 1);
    }
    return r;
}

void VistaTexto::copiarTodo()
{
    QGuiApplication::clipboard()->setText(contenido);
}

void VistaTexto::guardar()
{
    if (dado)
        return;
    PiezasVisor::guardarCopia(this, fichero);
}
