// Operações de pessoas: lista por papel, leitura, gravação, ativo/inativo e exclusão. A lista é
// guardada pela chave do papel pedido ("pessoas:fornecedor"); as demais pela de clientes, sejam
// quais forem os papéis da pessoa.
#include <optional>

#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/cadastros/campo.hpp"
#include "core/services/pessoas/pessoa_esquema.hpp"
#include "core/services/pessoas/pessoa_service.hpp"

namespace quelta::api {

namespace {

namespace ps = pessoa_service;
using database::Sessao;

const char* const CLIENTES = "pessoas:cliente";

std::vector<TipoErro> erros_pessoa() {
  return {erro<PessoaInvalidaError>(), erro<ArgumentoInvalidoError>()};
}

// "pessoas:" + papel, com "cliente" quando o papel não vem: o papel lido por normalizar_papel,
// o mesmo que a lista usa (" Fornecedor" é fornecedor para a guarda e para a lista).
RegraAcao acao_pessoas(std::string parametro) {
  Dominio papeis{[](const Json& v) { return ps::normalizar_papel(texto_aparado(v)); }, [] {
                   std::vector<std::string> r;
                   for (const ps::Papel& p : ps::PAPEIS) r.emplace_back(p.nome);
                   return r;
                 }};
  return acao_com_argumento("pessoas:", std::move(parametro), std::move(papeis), "cliente");
}

}  // namespace

void operacoes_pessoas(Operacoes& t) {
  t.registrar({
      .nome = "esquema_pessoa",
      .erros = erros_pessoa(),
      .corpo = [](Chamada&) -> Json { return resposta_ok(ps::esquema_json()); },
  });
  t.registrar({
      .nome = "listar_pessoas",
      .parametros = {opcional("papel", nullptr), opcional("filtro", ""), opcional("incluir_inativos", true)},
      .acao = acao_pessoas("papel"),
      .erros = erros_pessoa(),
      .corpo = [](Chamada& c) -> Json {
        std::optional<std::string> papel;
        if (!c.args["papel"].is_null()) papel = c.args.texto("papel");
        Sessao s = database::nova_sessao();
        return resposta_ok({{"pessoas", ps::listar_resumos(s, papel, c.args.texto("filtro"),
                                                           quelta::detail::verdade(c.args["incluir_inativos"]))}});
      },
  });
  t.registrar({
      .nome = "obter_pessoa",
      .parametros = {obrigatorio("pessoa_id")},
      .acao = acao_fixa(CLIENTES),
      .erros = erros_pessoa(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        return resposta_ok({{"pessoa", ps::completo_json(ps::obter(s, c.args.inteiro("pessoa_id")))}});
      },
  });
  t.registrar({
      .nome = "salvar_pessoa",
      .parametros = {obrigatorio("dados")},
      .acao = acao_fixa(CLIENTES),
      .erros = erros_pessoa(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        auto p = ps::salvar(s, c.args["dados"]);
        Json r = resposta_ok({{"pessoa", ps::resumo_json(p)}});
        // Dígitos verificadores errados não impedem a gravação: a página mostra o aviso.
        if (std::string aviso = ps::aviso_documento(p.pessoa); !aviso.empty()) r["aviso"] = aviso;
        return r;
      },
  });
  t.registrar({
      .nome = "definir_ativo_pessoa",
      .parametros = {obrigatorio("pessoa_id"), obrigatorio("ativo")},
      .acao = acao_fixa(CLIENTES),
      .erros = erros_pessoa(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        auto p = ps::definir_ativo(s, c.args.inteiro("pessoa_id"), quelta::detail::verdade(c.args["ativo"]));
        return resposta_ok({{"pessoa", ps::resumo_json(p)}});
      },
  });
  t.registrar({
      .nome = "excluir_pessoa",
      .parametros = {obrigatorio("pessoa_id")},
      .acao = acao_fixa(CLIENTES),
      .erros = erros_pessoa(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        ps::excluir(s, c.args.inteiro("pessoa_id"));
        return resposta_ok();
      },
  });
}

}  // namespace quelta::api
