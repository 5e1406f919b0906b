#include "ui/vistas/DialogoContrasena.h"

#include "ui/Letra.h"
#include "ui/Marca.h"
#include "ui/Simbolos.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

namespace {

constexpr int ladoSimbolo = 44;
constexpr int anchoTexto = 340;

// Tells the waiting prompt, once, that its dialog has answered or is gone.
// It lives in the coroutine's frame, so a dialog destroyed with its window
// cannot take the awaited signal with it.
class Espera : public QObject
{
    Q_OBJECT
public:
    void terminar()
    {
        if (terminada)
            return;
        terminada = true;
        Q_EMIT lista();
    }

Q_SIGNALS:
    void lista();

private:
    bool terminada = false;
};

} // namespace

DialogoContrasena::DialogoContrasena(const QString &motivo, QWidget *padre)
    : QDialog(padre)
    , razon(motivo)
    , texto(new QLabel(textoPara(motivo)))
    , campo(new QLineEdit)
    , cancelar(new QPushButton(Cerradura::tituloCancelar()))
    , aceptar(new QPushButton(textoAceptar()))
{
    setWindowTitle(QStringLiteral("Brezal"));
    setWindowModality(Qt::WindowModal);

    auto *simbolo = new QLabel;
    simbolo->setPixmap(Simbolos::imagen(QStringLiteral("lock.fill"), Marca::azul(), ladoSimbolo));
    simbolo->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    texto->setObjectName(QStringLiteral("texto"));
    // The reason comes from whichever caller asks; it is never markup.
    texto->setTextFormat(Qt::PlainText);
    texto->setWordWrap(true);
    texto->setFont(Letra::normal());
    texto->setMinimumWidth(anchoTexto);

    campo->setObjectName(QStringLiteral("contrasena"));
    campo->setEchoMode(QLineEdit::Password);
    campo->setPlaceholderText(QStringLiteral("Contraseña"));
    campo->setFont(Letra::normal());
    campo->setCompleter(nullptr);
    campo->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                               | Qt::ImhNoAutoUppercase);
    campo->setContextMenuPolicy(Qt::NoContextMenu);

    cancelar->setObjectName(QStringLiteral("cancelar"));
    aceptar->setObjectName(QStringLiteral("aceptar"));
    cancelar->setAutoDefault(false);
    aceptar->setDefault(true);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);

    auto *columna = new QVBoxLayout;
    columna->setSpacing(12);
    columna->addWidget(texto);
    columna->addWidget(campo);

    auto *arriba = new QHBoxLayout;
    arriba->setSpacing(16);
    arriba->addWidget(simbolo, 0, Qt::AlignTop);
    arriba->addLayout(columna, 1);

    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(cancelar);
    botones->addWidget(aceptar);

    auto *todo = new QVBoxLayout(this);
    todo->setContentsMargins(20, 20, 20, 16);
    todo->setSpacing(20);
    todo->addLayout(arriba);
    todo->addLayout(botones);

    campo->setFocus();
}

DialogoContrasena::~DialogoContrasena()
{
    // Whatever the base class still emits while it is torn down must not
    // reach a reader of the field, which is already half gone; `destroyed`
    // is sent all the same.
    blockSignals(true);
}

QString DialogoContrasena::motivo() const
{
    return razon;
}

QString DialogoContrasena::textoPara(const QString &motivo)
{
    return QStringLiteral("Escribe la contraseña de tu usuario para ") + motivo + QLatin1Char('.');
}

std::optional<QString> DialogoContrasena::recoger(int resultado)
{
    std::optional<QString> leida;
    if (resultado == QDialog::Accepted)
        leida = campo->text();
    // setText, unlike clear(), also drops the undo history that still holds
    // the typed text.
    campo->setText(QString());
    return leida;
}

QCoro::Task<std::optional<QString>> DialogoContrasena::preguntar(QString motivo, QWidget *padre)
{
    QWidget *sobre = padre ? padre : QApplication::activeWindow();
    const QPointer<DialogoContrasena> dialogo = new DialogoContrasena(motivo, sobre);
    Espera espera;
    std::optional<QString> respuesta;
    // Read at once, on the signal itself: the awaiting side resumes later,
    // when the dialog may already be gone.
    connect(dialogo, &QDialog::finished, &espera, [&respuesta, &espera, d = dialogo.data()](int resultado) {
        respuesta = d->recoger(resultado);
        espera.terminar();
    });
    connect(dialogo, &QObject::destroyed, &espera, &Espera::terminar);
    dialogo->open();

    const auto avisada = co_await qCoro(&espera, &Espera::lista);
    Q_UNUSED(avisada);
    if (dialogo)
        dialogo->deleteLater();
    co_return respuesta;
}

Cerradura::PedirContrasena DialogoContrasena::pregunta(QWidget *padre)
{
    return [padre = QPointer<QWidget>(padre)](QString motivo) { return preguntar(std::move(motivo), padre.data()); };
}

#include "DialogoContrasena.moc"
