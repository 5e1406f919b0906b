#pragma once

// The eight sheets of the main window, in the order they are attached.
enum class Hoja {
    apps,
    informe,
    vender,
    bateria,
    bienvenida,
    misDatos,
    dormidas,
    permisos,
};
