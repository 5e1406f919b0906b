#include "platform/vistas/Elegidor.h"

#include <QFileDialog>
#include <QPointer>

namespace {

// A window-modal QFileDialog that destroys itself when answered.
class ElegidorDelSistema : public Elegidor
{
public:
    void carpeta(QWidget *padre, const Pregunta &pregunta, std::function<void(std::optional<QString>)> respuesta) override
    {
        QFileDialog *d = preparar(padre, pregunta);
        d->setFileMode(QFileDialog::Directory);
        d->setOption(QFileDialog::ShowDirsOnly, true);
        responder(d, [respuesta = std::move(respuesta)](const QStringList &elegidos) {
            if (elegidos.isEmpty())
                respuesta(std::nullopt);
            else
                respuesta(elegidos.first());
        });
    }

    void ficheros(QWidget *padre, const Pregunta &pregunta, std::function<void(QStringList)> respuesta) override
    {
        QFileDialog *d = preparar(padre, pregunta);
        d->setFileMode(QFileDialog::ExistingFiles);
        if (!pregunta.filtros.isEmpty())
            d->setNameFilters(pregunta.filtros);
        responder(d, std::move(respuesta));
    }

private:
    static QFileDialog *preparar(QWidget *padre, const Pregunta &pregunta)
    {
        auto *d = new QFileDialog(padre, pregunta.mensaje, pregunta.inicio);
        d->setAcceptMode(QFileDialog::AcceptOpen);
        d->setLabelText(QFileDialog::Accept, pregunta.boton);
        d->setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
        d->setWindowModality(padre ? Qt::WindowModal : Qt::ApplicationModal);
        d->setAttribute(Qt::WA_DeleteOnClose);
        return d;
    }

    // `alTerminar` hears the chosen paths once, an empty list when the dialog
    // was cancelled or closed in any other way.
    static void responder(QFileDialog *d, std::function<void(QStringList)> alTerminar)
    {
        auto pendiente = std::make_shared<std::function<void(QStringList)>>(std::move(alTerminar));
        QObject::connect(d, &QFileDialog::finished, d, [d, pendiente](int resultado) {
            auto f = std::exchange(*pendiente, nullptr);
            if (f)
                f(resultado == QDialog::Accepted ? d->selectedFiles() : QStringList{});
        });
        QObject::connect(d, &QObject::destroyed, [pendiente] {
            if (auto f = std::exchange(*pendiente, nullptr))
                f({});
        });
        d->open();
    }
};

std::shared_ptr<Elegidor> &instalado()
{
    static std::shared_ptr<Elegidor> e;
    return e;
}

} // namespace

Elegidor &Elegidor::actual()
{
    static ElegidorDelSistema delSistema;
    auto &e = instalado();
    return e ? *e : delSistema;
}

void Elegidor::poner(std::shared_ptr<Elegidor> otro)
{
    instalado() = std::move(otro);
}
