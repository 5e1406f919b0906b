#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The sheet where the bot's token and chat are typed, the only place they are
// ever typed. "Guardar" stores them in the secret store and closes once the
// store has taken them, or says why it did not; closing it in any way
// forgets what was typed. The token shows only as dots and never goes
// into any text of the window.
class HojaTelegram : public QDialog
{
    Q_OBJECT
public:
    // `alCerrar` hears once, when the sheet closes, whether it saved.
    explicit HojaTelegram(std::function<void(bool guardado)> alCerrar, QWidget *padre = nullptr);
    ~HojaTelegram() override;

    // Whether the typed text may be saved: a token of at least 20 characters
    // and a chat, as typed, both of the form the bot service uses once the
    // spaces and tabs at their ends are gone.
    static bool sePuedeGuardar(const QString &token, const QString &chat);
    // Spaces and tabs at both ends go; line breaks stay.
    static QString recortar(const QString &texto);

    static constexpr int ancho = 520;

private:
    void repasar();
    void guardar();
    // Forgets the typed text, undo history included.
    void olvidar();

    std::function<void(bool)> alCerrar;
    QLineEdit *token;
    QLineEdit *chat;
    QLabel *pista;
    QPushButton *cancelar;
    QPushButton *botonGuardar;
    bool guardado = false;
    // The store has not answered yet.
    bool guardando = false;
    // Why the store refused the last "Guardar".
    QString fallo;
};
