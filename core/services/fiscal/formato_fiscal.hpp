// Como os valores entram nos documentos INI fiscais: quantias com ponto, casas fixas e metade
// para o par; instantes gravados em UTC escritos no relógio da loja.
//
//   fiscal::quantia(item.decimal_ou_nulo("quantidade"), 4);   // "2.5000"; ausente: "0.00"
//   fiscal::hora_local(nota.instante("data_emissao").value());
//
// Funções puras (a hora local lê o fuso da máquina); de qualquer thread.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"

namespace quelta::fiscal {

// Ausente é "0.00" qualquer que seja o número de casas.
std::string quantia(const std::optional<Decimal>& v, int casas = 2);

// O instante no fuso da máquina: o documento é lido pela autoridade como hora local.
std::tm hora_local(const Instante& t);

// "dd/mm/aaaa hh:mm:ss" e "dd/mm/aaaa".
std::string data_hora_br(const std::tm& t);
std::string data_br(const std::tm& t);

}  // namespace quelta::fiscal
