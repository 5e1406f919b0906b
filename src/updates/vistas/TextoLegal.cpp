/*
 * Shows a fixed legal text as a column of cards, one per block, with a line giving the date of the
 * text beneath them. The text lives in one static list, and the constructor walks it in order, so
 * the list alone decides which cards appear and in what sequence. A static helper turns one title
 * and body into a card. The page keeps no state of its own and does not change once it is built.
 */
#include "updates/vistas/TextoLegal.h"

#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/Tarjeta.h"
#include "ui/vistas/Rotulo.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QVBoxLayout>

// The list is built on the first call and lives until the program ends, so the returned reference
// stays good for whoever holds it. An entry added, removed or moved here changes the page with no
// change to the constructor.
const QList<TextoLegal::Bloque> &TextoLegal::bloques()
{
    // Neighbouring literals are joined with nothing between them, so a piece that breaks inside a
    // sentence has to end in its own space, or two words would run together. Within a body, \n\n
    // separates the paragraphs and the bullets are ordinary characters: a body with several points
    // is still one string and goes into one label.
    static const QList<Bloque> b{
        {QStringLiteral("Qué es Brezal"),
         QStringLiteral("Brezal es una herramienta para que gestiones, copies y organices en tu propio ordenador la "
                        "información de tu propio iPhone (fotos, copias de seguridad, contactos y datos). Todo el "
                        "proceso ocurre en tu ordenador.")},
        {QStringLiteral("Uso responsable y legal"),
         QStringLiteral("Te comprometes a usar Brezal únicamente con dispositivos de tu propiedad o para los que "
                        "tengas autorización expresa del titular. Queda terminantemente prohibido usar la aplicación "
                        "para acceder a información de dispositivos ajenos sin el consentimiento de su dueño. El uso "
                        "indebido es responsabilidad exclusiva de quien lo realiza.")},
        {QStringLiteral("Exención de responsabilidad"),
         QStringLiteral("Brezal se ofrece «TAL CUAL», sin garantías de ningún tipo. En la máxima medida permitida por "
                        "la ley, el autor NO se hace responsable de ningún daño o perjuicio, directo o indirecto, "
                        "derivado del uso o de la imposibilidad de uso de la aplicación, incluyendo —sin limitación— "
                        "la pérdida, borrado o corrupción de datos, fotos o copias de seguridad, fallos del equipo, o "
                        "cualquier problema en tu iPhone o en tu ordenador. Usas la aplicación bajo tu propia "
                        "responsabilidad. Se recomienda mantener siempre tus propias copias de seguridad "
                        "independientes de tu información importante antes de realizar cualquier operación.")},
        {QStringLiteral("Los permisos que te pide (y por qué son seguros)"),
         QStringLiteral("En este ordenador Brezal solo te pide dos contraseñas, y todo se queda en tu ordenador:\n\n"
                        "• Contraseña del llavero: la app guarda en el llavero del sistema la contraseña de tu copia "
                        "de seguridad cifrada. Si el llavero está bloqueado, el sistema te pide su contraseña para "
                        "abrirlo cuando la app necesita leerla, para hacer o abrir la copia. Esa contraseña no sale "
                        "de tu ordenador.\n\n"
                        "• La contraseña de tu cuenta del ordenador: para abrir la app y para confirmar los borrados, "
                        "desinstalar apps, restaurar una copia, apagar o reiniciar el iPhone y ver tus contraseñas "
                        "guardadas. Nadie más puede entrar. Si tu cuenta no tiene contraseña, la app no la pide nunca: "
                        "se abre sin preguntar y esas acciones solo llevan su propia pregunta.\n\n"
                        "Nada más te sale en pantalla: este sistema no pide permiso por cada cosa, sino que la app "
                        "puede lo mismo que tu usuario, y solo lo usa cuando tú se lo pides:\n\n"
                        "• La agenda del ordenador: solo si usas la sección de Contactos, para guardar, cambiar o "
                        "borrar un contacto.\n\n"
                        "• La cámara del sistema: solo si usas «Pantalla», para ver o grabar la pantalla del iPhone "
                        "desde una entrada de vídeo que lleve su nombre, como la cámara virtual de un receptor que "
                        "duplica su pantalla. Por el cable USB el iPhone no se ve como cámara. Si tu usuario no puede "
                        "usar las cámaras (por ejemplo, no está en el grupo «video»), "
                        "la pantalla no se verá; el resto de la app sigue funcionando.\n\n"
                        "Nada de esto envía nada a internet.")},
        {QStringLiteral("Tus datos y tu privacidad"),
         QStringLiteral("Toda tu información permanece en tu ordenador. Brezal no sube tus fotos, mensajes ni datos "
                        "a ningún servidor. Lo único que sale de tu ordenador es: si escribes por el formulario de "
                        "contacto, el mensaje y el correo que nos facilites, para poder responderte; la consulta al "
                        "servidor de Brezal de si hay una versión nueva y, si decides actualizar, su descarga; y, si "
                        "activas los avisos por Telegram, esos avisos, que se envían a tu chat a través de Telegram.")},
    };
    return b;
}

TextoLegal::TextoLegal(QWidget *padre) : QWidget(padre)
{
    // The reading width is held by a column beside a stretch, not by a
    // maximum width of the whole: a layout asks a capped widget its height at
    // the width on offer, and at a wide window the blocks would get less
    // height than they take at their own, narrower width.
    auto *columna = new QWidget;
    columna->setMaximumWidth(620);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    // The factor 1 against 0 serves the column first, and the stretch gets only what is left past
    // the cap. In a row 1000 wide the column stops at 620 and the stretch takes 380; in a row 500
    // wide the column gets all 500. With equal factors, a row 800 wide would be split 400 and 400.
    fila->addWidget(columna, 1);
    fila->addStretch(0);
    auto *pila = new QVBoxLayout(columna);
    pila->setContentsMargins(0, 0, 0, 16);
    pila->setSpacing(16);
    // The cards arrive without a parent; adding them to this layout hands them to columna, which
    // deletes them along with the page.
    for (const Bloque &b : bloques())
        pila->addWidget(bloque(b.titulo, b.texto));
    // The date is a literal of its own, not taken from the blocks, so editing a block leaves it as
    // it is.
    pila->addWidget(Rotulo::parrafo(QStringLiteral("Última actualización: septiembre de 2026"), Letra::pequena(),
                          Colores::textoTerciario()));
}

// Static because it needs nothing from the page: the card depends on the two strings alone. The
// caller has to put the result in a layout or give it a parent, since until then nobody owns it.
QWidget *TextoLegal::bloque(const QString &titulo, const QString &cuerpo)
{
    auto *t = new Tarjeta;
    // Built with the card as its parent, the layout becomes the card's own, and the two labels
    // added below belong to the card too.
    auto *columna = new QVBoxLayout(t);
    columna->setContentsMargins(14, 14, 14, 14);
    columna->setSpacing(6);
    columna->addWidget(Rotulo::parrafo(titulo, Letra::boton(), Colores::texto()));
    columna->addWidget(Rotulo::parrafo(cuerpo, Letra::normal(), Colores::textoSecundario()));
    return t;
}
