// Tipo de erro comum ao pacote de boletos (núcleo, bancos, conferência, PDF, remessa).
// BoletoError: os dados não bastam ou são inválidos para montar o boleto; o texto vai ao usuário.
#pragma once

#include "core/comum/erros.hpp"

namespace quelta::boleto {

class BoletoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

}  // namespace quelta::boleto
