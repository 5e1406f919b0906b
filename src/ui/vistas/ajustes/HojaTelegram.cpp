/*
 * Takes two texts, checks their form while they are typed and hands the trimmed values to the
 * secret store. Each edit goes through repasar, which sets the button and the hint; guardar starts
 * the asynchronous save, and its answer either closes the sheet or puts the refusal in the hint.
 * Closing ends in the finished handler, which empties the fields and then reports guardado. While
 * an answer is pending, guardando keeps the button disabled.
 */
#include "ui/vistas/ajustes/HojaTelegram.h"

#include "tasks/Telegram.h"
#include "ui/Colores.h"
#include "ui/Letra.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int minimoToken = 20;
constexpr int margen = 28;

void secundario(QLabel *l, const QColor &color)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
}

} // namespace

HojaTelegram::HojaTelegram(std::function<void(bool)> cerrado, QWidget *padre)
    : QDialog(padre)
    , alCerrar(std::move(cerrado))
    , token(new QLineEdit)
    , chat(new QLineEdit)
    , pista(new QLabel)
    , cancelar(new QPushButton(QStringLiteral("Cancelar")))
    , botonGuardar(new QPushButton(QStringLiteral("Guardar")))
{
    setWindowTitle(QStringLiteral("Brezal"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(ancho);

    auto *titulo = new QLabel(QStringLiteral("Avisos por Telegram"));
    titulo->setTextFormat(Qt::PlainText);
    titulo->setFont(Letra::titulo());

    auto *explica = new QLabel(
        QStringLiteral("Pega aquí los datos de tu bot. Se guardan en el llavero del sistema, no en un archivo."));
    explica->setTextFormat(Qt::PlainText);
    explica->setFont(Letra::normal());
    explica->setWordWrap(true);
    secundario(explica, Colores::textoSecundario());

    token->setObjectName(QStringLiteral("token"));
    token->setPlaceholderText(QStringLiteral("Token del bot"));
    token->setEchoMode(QLineEdit::Password);
    token->setFont(Letra::normal());
    token->setCompleter(nullptr);
    token->setContextMenuPolicy(Qt::NoContextMenu);
    token->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                               | Qt::ImhNoAutoUppercase);

    chat->setObjectName(QStringLiteral("chat"));
    chat->setPlaceholderText(QStringLiteral("Tu identificador de chat"));
    chat->setFont(Letra::normal());
    chat->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);

    pista->setObjectName(QStringLiteral("pista"));
    pista->setTextFormat(Qt::PlainText);
    pista->setFont(Letra::pequena());
    pista->setWordWrap(true);
    secundario(pista, Colores::naranja());
    pista->hide();

    cancelar->setObjectName(QStringLiteral("cancelar"));
    cancelar->setFont(Letra::normal());
    // Dialog buttons are auto-default unless told otherwise, and a focused one would take Enter;
    // with this off, Enter goes to Guardar.
    cancelar->setAutoDefault(false);
    botonGuardar->setObjectName(QStringLiteral("guardar"));
    botonGuardar->setFont(Letra::boton());
    botonGuardar->setDefault(true);

    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(cancelar);
    botones->addWidget(botonGuardar);

    auto *pila = new QVBoxLayout(this);
    pila->setContentsMargins(margen, margen, margen, margen);
    pila->setSpacing(16);
    pila->addWidget(titulo);
    pila->addWidget(explica);
    pila->addWidget(token);
    pila->addWidget(chat);
    pila->addWidget(pista);
    pila->addLayout(botones);

    // What the store said about the earlier text no longer holds for the new one.
    auto alEscribir = [this] {
        fallo.clear();
        repasar();
    };
    connect(token, &QLineEdit::textChanged, this, alEscribir);
    connect(chat, &QLineEdit::textChanged, this, alEscribir);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(botonGuardar, &QPushButton::clicked, this, &HojaTelegram::guardar);
    // However it closes (a button, Escape, the lock closing every sheet),
    // what was typed is forgotten and the box hears the outcome.
    connect(this, &QDialog::finished, this, [this] {
        // The fields are emptied before the callback runs, and the exchange leaves alCerrar empty,
        // so a second finished signal reports nothing.
        olvidar();
        if (auto aviso = std::exchange(alCerrar, nullptr))
            aviso(guardado);
    });
    repasar();
    token->setFocus();
}

HojaTelegram::~HojaTelegram()
{
    // alCerrar is destroyed before the QDialog part, so a finished signal sent during that
    // teardown must not reach the handler that uses it.
    blockSignals(true);
}

QString HojaTelegram::recortar(const QString &texto)
{
    // For a tab, 12:ab and a space (7 characters), desde stops at 1 and hasta at 6, giving the 5
    // characters 12:ab. Text of blanks alone lets desde reach hasta and gives an empty string.
    qsizetype desde = 0;
    qsizetype hasta = texto.size();
    auto blanco = [&texto](qsizetype i) { return texto.at(i) == QLatin1Char(' ') || texto.at(i) == QLatin1Char('\t'); };
    while (desde < hasta && blanco(desde))
        ++desde;
    while (hasta > desde && blanco(hasta - 1))
        --hasta;
    return texto.mid(desde, hasta - desde);
}

bool HojaTelegram::sePuedeGuardar(const QString &token, const QString &chat)
{
    // The length is measured before trimming: 18 characters plus two trailing spaces pass it, and
    // tokenValido then judges the 18.
    return token.size() >= minimoToken && !chat.isEmpty() && Telegram::tokenValido(recortar(token))
           && Telegram::chatValido(recortar(chat));
}

void HojaTelegram::repasar()
{
    const QString t = token->text();
    const QString c = chat->text();
    botonGuardar->setEnabled(sePuedeGuardar(t, c) && !guardando);
    // Said only once there is enough typed to judge, and never repeating it.
    QString motivo;
    // Hints have an order: the token's form, then the chat's, then the store's refusal. A token of
    // 19 characters gets no hint of its own, though the button stays disabled.
    if (t.size() >= minimoToken && !Telegram::tokenValido(recortar(t)))
        motivo = QStringLiteral("Eso no parece el token de un bot: son unos números, dos puntos y letras.");
    else if (!c.isEmpty() && !Telegram::chatValido(recortar(c)))
        motivo = QStringLiteral("El identificador de chat es un número (los grupos lo llevan en negativo) "
                                "o el @nombre de un canal.");
    else
        motivo = fallo;
    pista->setText(motivo);
    pista->setVisible(!motivo.isEmpty());
    // A sheet does not grow by itself for a line that appears: without this
    // the texts above would be squeezed.
    if (isVisible())
        adjustSize();
}

void HojaTelegram::guardar()
{
    if (!sePuedeGuardar(token->text(), chat->text()))
        return;
    // The sheet stays until the store answers, so that a refusal is said
    // where the person can still try again.
    guardando = true;
    // Running repasar with guardando set disables the button, so a second click cannot start
    // another save.
    repasar();
    // The answer may come after the sheet is destroyed; the guarded pointer is then null and the
    // answer is dropped.
    QPointer<HojaTelegram> yo(this);
    Telegram::guardarLuego(this, recortar(token->text()), recortar(chat->text()), [yo](const Llavero::Guardado &g) {
        if (!yo)
            return;
        // Lowered first, since repasar keeps the button disabled while it is set and a refusal
        // must allow another try.
        yo->guardando = false;
        if (g) {
            // Set before accept, whose finished signal runs the handler that passes this value to
            // alCerrar.
            yo->guardado = true;
            yo->accept();
            return;
        }
        yo->fallo = QStringLiteral("No se han podido guardar. ") + Llavero::porQueNo(g);
        yo->repasar();
    });
}

// Emptying a field that had text fires textChanged, so the button is disabled and the old refusal
// is cleared too.
void HojaTelegram::olvidar()
{
    // setText, unlike clear(), also drops the undo history.
    token->setText(QString());
    chat->setText(QString());
}
