// Conversão de um valor gravado para JSON da resposta à página.
#include "core/comum/valor.hpp"

#include <nlohmann/json.hpp>

namespace quelta {

Json valor_json(const Valor& v) {
  struct Visitante {
    Json operator()(Nulo) const { return nullptr; }
    Json operator()(int64_t i) const { return i; }
    Json operator()(bool b) const { return b; }
    // Só aqui o dinheiro vira double: a página recebe números JSON.
    Json operator()(const Decimal& d) const { return d.para_double(); }
    Json operator()(const std::string& s) const { return s; }
    Json operator()(const Data& d) const { return d.iso(); }
    Json operator()(const Instante& t) const { return t.iso(); }
  };
  return std::visit(Visitante{}, v);
}

}  // namespace quelta
