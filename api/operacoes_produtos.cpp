// Operações de produtos e estoque: esquema do formulário, lista, leitura, gravação, ativo/
// inativo, exclusão, histórico de movimentações, entrada e ajuste de estoque, abaixo do mínimo. Cada chamada abre
// a sua sessão na empresa ativa.
#include <set>

#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/produtos/estoque_service.hpp"
#include "core/services/produtos/produto_service.hpp"

namespace quelta::api {

namespace {

namespace ps = produto_service;
namespace es = estoque_service;
using database::Sessao;

const char* const CADASTRO_PRODUTOS = "cadastro:produtos";

std::vector<TipoErro> erros_produto() {
  return {erro<ProdutoInvalidoError>(), erro<ArgumentoInvalidoError>()};
}
std::vector<TipoErro> erros_estoque() {
  return {erro<EstoqueInvalidoError>(), erro<ArgumentoInvalidoError>()};
}

}  // namespace

void operacoes_produtos(Operacoes& t) {
  t.registrar({
      .nome = "esquema_produto",
      .erros = erros_produto(),
      .corpo = [](Chamada&) -> Json { return resposta_ok(ps::esquema_json()); },
  });
  t.registrar({
      .nome = "listar_produtos",
      .parametros = {opcional("filtro", ""), opcional("incluir_inativos", true)},
      .acao = acao_fixa(CADASTRO_PRODUTOS),
      .erros = erros_produto(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        return resposta_ok({{"produtos", ps::listar_resumos(s, c.args.texto("filtro"),
                                                            quelta::detail::verdade(c.args["incluir_inativos"]))}});
      },
  });
  t.registrar({
      .nome = "obter_produto",
      .parametros = {obrigatorio("produto_id")},
      .erros = erros_produto(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        return resposta_ok({{"produto", ps::completo_json(ps::obter(s, c.args.inteiro("produto_id")))}});
      },
  });
  t.registrar({
      .nome = "salvar_produto",
      .parametros = {obrigatorio("dados")},
      .acao = acao_fixa(CADASTRO_PRODUTOS),
      .erros = erros_produto(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        return resposta_ok({{"produto", ps::resumo_json(ps::salvar(s, c.args["dados"]))}});
      },
  });
  t.registrar({
      .nome = "definir_ativo",
      .parametros = {obrigatorio("produto_id"), obrigatorio("ativo")},
      .acao = acao_fixa(CADASTRO_PRODUTOS),
      .erros = erros_produto(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        auto p = ps::definir_ativo(s, c.args.inteiro("produto_id"), quelta::detail::verdade(c.args["ativo"]));
        return resposta_ok({{"produto", ps::resumo_json(p)}});
      },
  });
  t.registrar({
      .nome = "excluir_produto",
      .parametros = {obrigatorio("produto_id")},
      .acao = acao_fixa(CADASTRO_PRODUTOS),
      .erros = erros_produto(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        ps::excluir(s, c.args.inteiro("produto_id"));
        return resposta_ok();
      },
  });
  t.registrar({
      .nome = "listar_movimentacoes",
      .parametros = {opcional("produto_id", nullptr)},
      .erros = erros_estoque(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        Json lista = Json::array();
        for (const auto& m : es::listar_movimentacoes(s, c.args.inteiro_opcional("produto_id"), 200))
          lista.push_back(es::movimentacao_json(m));
        return resposta_ok({{"movimentacoes", std::move(lista)}});
      },
  });
  t.registrar({
      .nome = "produtos_abaixo_minimo",
      .acao = acao_fixa(CADASTRO_PRODUTOS),
      .erros = erros_estoque(),
      .corpo = [](Chamada&) -> Json {
        Sessao s = database::nova_sessao();
        // O resumo leva o nome da categoria: os ids do estoque escolhem as linhas da lista de
        // produtos ativos, que já vem por descrição com as categorias carregadas.
        std::set<int64_t> abaixo;
        for (const auto& p : es::produtos_abaixo_minimo(s)) abaixo.insert(p.id());
        Json lista = Json::array();
        for (const auto& p : ps::listar(s, "", false))
          if (abaixo.count(p.produto.id())) lista.push_back(ps::resumo_json(p));
        return resposta_ok({{"produtos", std::move(lista)}});
      },
  });
  t.registrar({
      .nome = "registrar_entrada",
      .parametros = {obrigatorio("produto_id"), obrigatorio("quantidade"), opcional("motivo", "")},
      .acao = acao_fixa(CADASTRO_PRODUTOS),
      .erros = erros_estoque(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        es::registrar_entrada(s, c.args.inteiro("produto_id"), c.args["quantidade"], c.args.texto("motivo"));
        return resposta_ok();
      },
  });
  t.registrar({
      .nome = "ajustar_estoque",
      .parametros = {obrigatorio("produto_id"), obrigatorio("novo_estoque"), opcional("motivo", "")},
      .acao = acao_fixa(CADASTRO_PRODUTOS),
      .erros = erros_estoque(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        es::ajustar(s, c.args.inteiro("produto_id"), c.args["novo_estoque"], c.args.texto("motivo"));
        return resposta_ok();
      },
  });
}

}  // namespace quelta::api
