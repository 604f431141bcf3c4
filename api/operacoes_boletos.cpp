// Operações de boletos que não tocam o banco de dados: a conferência de um boleto real pela linha
// digitável ou pelo código de barras.
#include "api/areas.hpp"
#include "core/boleto/conferencia.hpp"
#include "core/boleto/erros.hpp"

namespace quelta::api {

void operacoes_boletos(Operacoes& t) {
  t.registrar({
      .nome = "conferir_boleto",
      .parametros = {obrigatorio("numero")},
      .acao = acao_fixa("documento:boletos"),
      .erros = {erro<boleto::ConferenciaError>(), erro<boleto::BoletoError>(),
                 erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        return mesclar(boleto::conferencia::conferir_boleto(c.args.texto("numero")));
      },
  });
}

}  // namespace quelta::api
