// Consulta de CNPJ num serviço público que espelha o cadastro da Receita Federal: devolve os
// campos do formulário da empresa (e da pessoa) para a página preencher; nada é gravado.
//
//   Json dados = cnpj::consultar("12.345.678/0001-95");  // {razao_social, ..., uf, cep}
//
// Endereço: https://brasilapi.com.br, ou o de QUELTA_CNPJ_URL. Qualquer thread.
#pragma once

#include <string>
#include <string_view>

#include "core/comum/valor.hpp"
#include "core/services/sistema/sistema_erros.hpp"

namespace quelta::cnpj {

class CnpjConsultaError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

inline constexpr long TIMEOUT_SEGUNDOS = 8;

// O endereço base do serviço, sem "/" no fim.
std::string url_base();
// Os campos da empresa para o CNPJ (pontuação ignorada); lança CnpjConsultaError.
Json consultar(std::string_view cnpj, long segundos = TIMEOUT_SEGUNDOS);
// O mapeamento da resposta (objeto JSON) para os campos da empresa: tudo texto, sem caracteres
// de controle e cortado ao tamanho da coluna.
Json mapear(const Json& resposta);

}  // namespace quelta::cnpj
