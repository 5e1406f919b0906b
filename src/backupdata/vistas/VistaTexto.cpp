#include "backupdata/vistas/VistaTexto.h"

#include "backupdata/vistas/PiezasVisor.h"
#include "core/SegundoPlano.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/Rotulo.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QVBoxLayout>

// Marks the query in each line as the text is drawn: a query typed in one
// line never spans two, and only what is laid out is marked anew.
class Marcador : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

    void ponerConsulta(const QString &c)
    {
        consulta = Texto::Busqueda(c);
        rehighlight();
    }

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
    Texto::Busqueda consulta{QString()};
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
    pila->addWidget(area, 1);
    marcador = new Marcador(area->document());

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
            if (!f.open(QIODevice::ReadOnly))
                return QStringLiteral("No se pudo leer.");
            return Texto::utf8Estricto(f.readAll()).value_or(QStringLiteral("No se pudo leer."));
        },
        [this](const QString &t) {
            contenido = t;
            leido = true;
            area->setPlainText(contenido);
            Q_EMIT cambiado();
        });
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
