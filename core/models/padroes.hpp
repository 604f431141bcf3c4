// Valores padrão das colunas, escritos curtos nas declarações das tabelas (core/models/*.cpp):
// `com_padrao(VERDADEIRO)`, `com_padrao(dec(0))`, `com_padrao(txt("Aberto"))`, `com_padrao(num(1))`.
#pragma once

#include <cstdint>
#include <string>

#include "core/comum/decimal.hpp"
#include "core/comum/valor.hpp"

namespace quelta::modelos {

inline const Valor VERDADEIRO{true};
inline const Valor FALSO{false};
inline Valor dec(int64_t v) { return Valor(Decimal::de_inteiro(v)); }
inline Valor txt(const char* s) { return Valor(std::string(s)); }
inline Valor num(int64_t v) { return Valor(v); }

}  // namespace quelta::modelos
