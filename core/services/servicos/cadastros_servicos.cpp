// Entradas de cadastro da área dos serviços: os tipos de ordem de serviço (só liga/desliga e o
// nome; o resto vem do catálogo embutido) e as promoções com as suas regras.
#include "core/comum/texto.hpp"
#include "core/services/cadastros/cadastro_regras.hpp"
#include "core/services/cadastros_areas.hpp"

namespace quelta::cadastro {

namespace {

Valor txt(const char* s) { return Valor(std::string(s)); }

// Um tipo sem chave e sem campos não teria formulário nem voltaria igual em outro terminal: os
// tipos vêm todos do catálogo, e a empresa liga os que atende.
void so_tipos_do_catalogo(Sessao&, Registro&, const Convertidos&, int64_t id) {
  if (id == 0)
    throw CadastroInvalidoError(
        "Os tipos de OS vêm do catálogo do sistema: ligue na Central de Módulos o tipo que a empresa atende.");
}

Cadastro tipos_ordem_servico() {
  return {
      .chave = "tipos_ordem_servico",
      .modelo = "tipos_ordem_servico",
      .titulo = "Tipos de Ordem de Serviço",
      .singular = "Tipo de OS",
      .campo_rotulo = "nome",
      .campos = {
          {.nome = "nome", .rotulo = "Nome", .obrigatorio = true, .largura = 2},
          {.nome = "categoria", .rotulo = "Categoria"},
          {.nome = "cnae_sugerido", .rotulo = "CNAE sugerido"},
          {.nome = "ativo", .rotulo = "Ativo", .tipo = "booleano", .padrao = false},
      },
      .colunas = {"nome", "categoria", "cnae_sugerido", "ativo"},
      .ordenar_por = "nome",
      .campos_busca = {"nome", "categoria"},
      .regras_especificas = so_tipos_do_catalogo,
      // Excluído, o tipo voltaria na próxima partida com outro id, e as ordens dele ficariam
      // sem tipo: desligar é o que tira o tipo das ordens novas.
      .recusa_exclusao = "Tipos de OS não podem ser excluídos: desative o tipo para tirá-lo das novas ordens.",
  };
}

Cadastro promocoes() {
  const char* const leve = "Leve X Pague Y";
  const char* const desconto = "Desconto";
  const char* const cruzado = "Desconto cruzado";
  const char* const fidelidade = "Fidelidade";
  return {
      .chave = "promocoes",
      .modelo = "promocoes",
      .titulo = "Gerenciar Promoções",
      .singular = "Promoção",
      .campo_rotulo = "nome",
      .campos = {
          {.nome = "nome", .rotulo = "Nome", .obrigatorio = true, .largura = 2},
          {.nome = "tipo", .rotulo = "Tipo", .tipo = "select",
           .opcoes = {{"LevePagueMenos", "Leve X Pague Y"},
                      {"DescontoProduto", "Desconto no produto"},
                      {"DescontoCruzado", "Desconto cruzado (compra A → desconto em B)"},
                      {"Fidelidade", "Fidelidade (pontos)"}},
           .padrao = txt("DescontoProduto")},
          {.nome = "publico", .rotulo = "Público", .tipo = "select",
           .opcoes = {{"Todos", "Todos"}, {"SomenteCadastrados", "Somente clientes cadastrados"}},
           .padrao = txt("Todos")},
          {.nome = "inicio_em", .rotulo = "Início da vigência", .tipo = "data", .obrigatorio = true},
          {.nome = "fim_em", .rotulo = "Fim da vigência", .tipo = "data", .obrigatorio = true},
          {.nome = "quantidade_leva", .rotulo = "Leve (qtd)", .tipo = "inteiro", .secao = leve, .minimo = 0},
          {.nome = "quantidade_paga", .rotulo = "Pague (qtd)", .tipo = "inteiro", .secao = leve, .minimo = 0},
          // Mais de 100% daria ao cliente um preço negativo.
          {.nome = "desconto_percentual", .rotulo = "Desconto (%)", .tipo = "percentual", .secao = desconto,
           .minimo = 0, .maximo = 100},
          {.nome = "desconto_valor", .rotulo = "Desconto (R$)", .tipo = "moeda", .secao = desconto, .minimo = 0},
          {.nome = "produto_condicao_id", .rotulo = "Produto condição (compra)", .tipo = "referencia",
           .referencia = "produtos", .secao = cruzado, .largura = 2},
          {.nome = "produto_beneficio_id", .rotulo = "Produto beneficiado (desconto)", .tipo = "referencia",
           .referencia = "produtos", .secao = cruzado, .largura = 2},
          {.nome = "valor_por_ponto", .rotulo = "R$ por ponto", .tipo = "moeda", .secao = fidelidade, .minimo = 0},
          {.nome = "pontos_concedidos", .rotulo = "Pontos fixos", .tipo = "inteiro", .secao = fidelidade, .minimo = 0},
          {.nome = "valor_resgate_ponto", .rotulo = "Valor de resgate do ponto (R$)", .tipo = "moeda",
           .secao = fidelidade, .minimo = 0},
          {.nome = "descricao", .rotulo = "Descrição", .tipo = "textarea", .largura = 2},
          {.nome = "ativo", .rotulo = "Ativa", .tipo = "booleano", .padrao = true},
      },
      .colunas = {"nome", "tipo", "inicio_em", "fim_em", "publico"},
      .ordenar_por = "nome",
      .campos_busca = {"nome", "descricao"},
      .validar_regras = regras::validar_promocoes,
  };
}

}  // namespace

std::vector<Cadastro> cadastros_servicos() { return {tipos_ordem_servico(), promocoes()}; }

}  // namespace quelta::cadastro
