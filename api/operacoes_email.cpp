// Operações de e-mail: testar a conexão com o servidor configurado e enviar uma mensagem, com a
// listagem da tela anexada quando pedida (exportada como o botão de exportar a exportaria).
#include <string>
#include <vector>

#include "api/areas.hpp"
#include "api/tabela_da_pagina.hpp"
#include "core/comum/texto.hpp"
#include "core/database/database.hpp"
#include "core/services/exportacao/exportacao_service.hpp"
#include "core/services/sistema/email_service.hpp"

namespace quelta::api {

namespace {

// O anexo da listagem, ou nada quando não veio ou veio sem linhas (aí a mensagem vai sozinha).
std::vector<email::AnexoEmail> anexo_da_tabela(const Json& t) {
  if (t.is_null()) return {};
  if (!t.is_object()) throw ArgumentoInvalidoError("A listagem a anexar deve ser um objeto.");
  const Json linhas = t.value("linhas", Json::array());
  if (!linhas.is_array() || linhas.empty()) return {};
  auto campo = [&](const char* chave, const char* padrao) {
    const Json v = t.value(chave, Json());
    if (v.is_null()) return std::string(padrao);
    if (!v.is_string()) throw ArgumentoInvalidoError(std::string("O campo ") + chave + " da listagem deve ser texto.");
    const std::string s = v.get<std::string>();
    return s.empty() ? std::string(padrao) : s;
  };
  const std::string formato = texto::minusculas(campo("formato", "pdf"));
  const std::string titulo = campo("titulo", "Listagem");
  const std::string bytes = exportacao::exportar(formato, titulo, ler_colunas(t.value("colunas", Json::array())),
                                                 ler_linhas(linhas));
  return {{exportacao::nome_de_arquivo(titulo, formato), bytes}};
}

}  // namespace

void operacoes_email(Operacoes& t) {
  t.registrar({
      .nome = "testar_email",
      .acao = acao_fixa("configuracao:email"),
      .erros = {erro<email::EmailInvalidoError>()},
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return mesclar(email::testar(s));
      },
  });
  t.registrar({
      .nome = "enviar_email",
      .parametros = {obrigatorio("para"), obrigatorio("assunto"), obrigatorio("corpo"),
                     opcional("anexar_tabela", Json())},
      .erros = {erro<email::EmailInvalidoError>(), erro<exportacao::ExportacaoError>(),
                erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        // O anexo é montado antes de abrir a sessão: uma listagem recusada não chega ao SMTP.
        const std::vector<email::AnexoEmail> anexos = anexo_da_tabela(c.args["anexar_tabela"]);
        database::Sessao s = database::nova_sessao();
        return mesclar(email::enviar(s, c.args.texto("para"), c.args.texto("assunto"),
                                     c.args.texto("corpo"), "", anexos));
      },
  });
}

}  // namespace quelta::api
