#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QWidget;

// The support form: the kind of request, a name, an address to reply to and
// the message, posted to the support server. Nothing of it is kept once it
// leaves the screen.
class FormularioContacto : public QWidget
{
    Q_OBJECT
public:
    explicit FormularioContacto(QWidget *padre = nullptr);

    static const QStringList &tipos();

    bool enviando() const { return estaEnviando; }
    bool enviadoOK() const { return enviado; }
    std::optional<QString> aviso() const { return avisoActual; }

    // For tests: the controls a person uses.
    QComboBox *campoTipo() const { return tipo; }
    QLineEdit *campoNombre() const { return nombre; }
    QLineEdit *campoCorreo() const { return correo; }
    QPlainTextEdit *campoMensaje() const { return mensaje; }
    QPushButton *botonEnviar() const { return enviar; }
    QPushButton *botonOtro() const { return otro; }

private:
    QWidget *construirFormulario();
    QWidget *construirConfirmacion();
    void repasar();
    void mandar();

    bool estaEnviando = false;
    bool enviado = false;
    std::optional<QString> avisoActual;

    QStackedLayout *caras;
    QWidget *formulario;
    QWidget *confirmacion;
    QComboBox *tipo = nullptr;
    QLineEdit *nombre = nullptr;
    QLineEdit *correo = nullptr;
    QPlainTextEdit *mensaje = nullptr;
    QWidget *filaAviso = nullptr;
    QLabel *textoAviso = nullptr;
    QPushButton *enviar = nullptr;
    QPushButton *otro = nullptr;
};
