// Tipo de erro do serviço de sistema (configurações, backup, auditoria, apurações): dado recusado,
// com a frase ao usuário como texto.
#pragma once

#include "core/comum/erros.hpp"

namespace quelta {

class SistemaInvalidoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

}  // namespace quelta
