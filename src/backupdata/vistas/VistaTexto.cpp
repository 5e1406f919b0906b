#include "backupdata/vistas/VistaTexto.h"

#include "backupdata/vistas/PiezasVisor.h"
#include "core/SegundoPlano.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/Rotulo.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// Each turn of the event loop does at most this much of a long job (putting
// the text in, marking a new query), so the window keeps answering. Short:
// now and then one insertion alone takes 20 ms or more, when the document's
// own tables grow (a text of 5 MB has some 160,000 lines).
constexpr qint64 kTurnoMs = 6;
// What the characters put into the document at once while loading cost, in
// letters.
constexpr qsizetype kTrozo = 8 * 1024;
// A line that costs more than this many letters to lay out (an emoji costs
// forty) is shown cut into lines of that cost: a single line of a megabyte
// takes the text area most of a minute to lay out, and the document lays out
// a line at once.
constexpr qsizetype kLineaMaxima = 2000;

// The text as shown: every line within kLineaMaxima, never cut between the
// two halves of a character outside the basic plane.
QString paraMostrar(const QString &texto)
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
    for (qsizetype desde = 0; desde < texto.size();) {
        qsizetype fin = texto.indexOf(QLatin1Char('\n'), desde);
        if (fin < 0)
            fin = texto.size();
        for (qsizetype corte = Texto::hastaCoste(QStringView(texto).first(fin), desde, kLineaMaxima); corte < fin;
             corte = Texto::hastaCoste(QStringView(texto).first(fin), desde, kLineaMaxima)) {
            r += QStringView(texto).mid(desde, corte - desde);
            r += QLatin1Char('\n');
            desde = corte;
        }
        r += QStringView(texto).mid(desde, fin - desde);
        if (fin < texto.size())
            r += QLatin1Char('\n');
        desde = fin + 1;
    }
    return r;
}

}

// Marks the query in each line as the text is drawn: a query typed in one
// line never spans two. A new query is marked a slice of lines at a time,
// from the first line in view, so a long text never holds up a key press.
class Marcador : public QSyntaxHighlighter
{
public:
    Marcador(QTextDocument *doc, QPlainTextEdit *area)
        : QSyntaxHighlighter(doc), area(area)
    {
        turno.setSingleShot(true);
        turno.setInterval(0);
        QObject::connect(&turno, &QTimer::timeout, [this] { seguir(); });
    }

    void ponerConsulta(const QString &c)
    {
        consulta = Texto::Busqueda(c);
        inicio = area->cursorForPosition(QPoint(0, 0)).block();
        if (!inicio.isValid())
            inicio = document()->begin();
        siguiente = inicio;
        restantes = document()->blockCount();
        seguir();
    }

    bool marcando() const { return restantes > 0; }

protected:
    void highlightBlock(const QString &bloque) override
    {
        if (consulta.vacia())
            return;
        QTextCharFormat f;
        f.setBackground(QColor(0xFF, 0xD6, 0x0A));
        f.setForeground(Qt::black);
        int n = 0;
        for (const Texto::Tramo &t : consulta.tramos(bloque)) {
            // Two matches side by side stay two marks, not one long one.
            f.setProperty(QTextFormat::UserProperty, n++ % 2);
            setFormat(t.inicio, t.largo, f);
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
            rehighlightBlock(siguiente);
            siguiente = siguiente.next();
            --restantes;
        }
        if (restantes > 0)
            turno.start();
    }

    QPlainTextEdit *area;
    Texto::Busqueda consulta{QString()};
    QTextBlock inicio;
    QTextBlock siguiente;
    int restantes = 0;
    QTimer turno;
};

VistaTexto::VistaTexto(const QString &f, const QString &titulo, std::function<void()> alCerrar, QWidget *padre)
    : QWidget(padre), fichero(f), area(new QPlainTextEdit)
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

    pila->addLayout(PiezasVisor::filaBusqueda(QStringLiteral("Buscar en el texto"), campo, 22, 0, 10));
    pila->addWidget(PiezasVisor::divisor());

    area->setObjectName(QStringLiteral("texto"));
    area->setReadOnly(true);
    area->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    area->setFrameShape(QFrame::NoFrame);
    area->setFont(Letra::sistema(15));
    area->document()->setDocumentMargin(22);
    // Read-only: an undo history would only keep a second copy of the text.
    area->document()->setUndoRedoEnabled(false);
    pila->addWidget(area, 1);
    marcador = new Marcador(area->document(), area);

    connect(campo, &QLineEdit::textChanged, this, [this](const QString &t) { marcador->ponerConsulta(t); });
    connect(copiar, &QPushButton::clicked, this, &VistaTexto::copiarTodo);
    connect(guardarB, &QPushButton::clicked, this, &VistaTexto::guardar);
    cargar();
}

void VistaTexto::cargar()
{
    const QString ruta = fichero;
    SegundoPlano::correr(
        this,
        [ruta] {
            QFile f(ruta);
            const QString t = f.open(QIODevice::ReadOnly)
                                  ? Texto::utf8Estricto(f.readAll()).value_or(QStringLiteral("No se pudo leer."))
                                  : QStringLiteral("No se pudo leer.");
            return std::pair<QString, QString>(t, paraMostrar(t));
        },
        [this](const std::pair<QString, QString> &leidos) {
            contenido = leidos.first;
            mostrado = leidos.second;
            puesto = 0;
            area->clear();
            ponerTrozos();
        });
}

void VistaTexto::ponerTrozos()
{
    // Put in a slice at a time: a text of megabytes would hold the window
    // for most of a second in one go.
    QElapsedTimer reloj;
    reloj.start();
    QTextCursor final(area->document());
    while (puesto < mostrado.size() && reloj.elapsed() < kTurnoMs) {
        // A slice of emoji costs as much as one of letters.
        qsizetype hasta = Texto::hastaCoste(QStringView(mostrado).first(qMin(mostrado.size(), puesto + kTrozo)), puesto, kTrozo);
        // Whole lines, so that no line is laid out twice.
        const qsizetype salto = mostrado.lastIndexOf(QLatin1Char('\n'), hasta - 1);
        if (hasta < mostrado.size() && salto >= puesto)
            hasta = salto + 1;
        final.movePosition(QTextCursor::End);
        // One change for the whole slice: line by line, the area and the
        // marker would each react to every line.
        final.beginEditBlock();
        final.insertText(mostrado.mid(puesto, hasta - puesto));
        final.endEditBlock();
        puesto = hasta;
    }
    if (puesto < mostrado.size()) {
        QTimer::singleShot(0, this, &VistaTexto::ponerTrozos);
        return;
    }
    leido = true;
    if (!campo->text().isEmpty())
        marcador->ponerConsulta(campo->text());
    Q_EMIT cambiado();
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
    for (QTextBlock b = area->document()->begin(); b.isValid(); b = b.next()) {
        for (const QTextLayout::FormatRange &f : b.layout()->formats())
            r.append({b.position() + f.start, f.length});
    }
    return r;
}

void VistaTexto::copiarTodo()
{
    QGuiApplication::clipboard()->setText(contenido);
}

void VistaTexto::guardar()
{
    PiezasVisor::guardarCopia(this, fichero);
}
