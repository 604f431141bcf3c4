// Relatórios da receita: vendas do PDV, faturamento por dia, curva ABC de produtos e a DRE.
#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/services/relatorios/relatorio_detalhe.hpp"

namespace quelta::relatorio_service::detail {

namespace {

using database::Sessao;

// Soma de uma coluna em centavos numa consulta de uma linha.
Decimal soma(Sessao& s, const std::string& sql, const std::vector<Valor>& ps) {
  database::ResultadoSql r = s.consultar(sql, ps);
  return r.linhas.empty() ? Decimal() : de_centavos(r.linhas[0][0]);
}

Decimal receita_vendas(Sessao& s, const Limites& l) {
  return soma(s, "SELECT " + soma_centavos("v.total") + " FROM vendas v WHERE " + std::string(VENDA_CONTADA) +
                     " AND v.data >= ? AND v.data < ?",
              juntar({venda_contada(), {l.de, l.ate}}));
}
Decimal receita_notas(Sessao& s, const Limites& l) {
  return soma(s, "SELECT " + soma_centavos("n.valor_total") + " FROM notas_saida n WHERE " +
                     std::string(NOTA_SAIDA_VALIDA) + " AND n.data_emissao >= ? AND n.data_emissao < ?",
              juntar({nota_saida_valida(), {l.de, l.ate}}));
}
Decimal soma_servicos(Sessao& s, const Limites& l, std::string_view operacao, std::string_view coluna) {
  return soma(s, "SELECT " + soma_centavos("f." + std::string(coluna)) + " FROM nfse_documentos f WHERE " +
                     std::string(SERVICO_DA_OPERACAO) + " AND f.data_emissao >= ? AND f.data_emissao < ?",
              juntar({servico_da_operacao(operacao), {l.de, l.ate}}));
}

// Um grupo da curva ABC: produto (ou descrição de item sem produto), quantidade e valor.
struct Grupo {
  std::string descricao;
  Decimal quantidade;
  Decimal valor;
};

}  // namespace

Json vendas(Sessao& s, const Entrada& e, const Periodo& p) {
  const Limites l = limites(p);
  Montagem m(e);
  m.coluna("numero", "Nº", "inteiro").coluna("data", "Data", "data").coluna("forma_pagamento", "Pagamento")
      .coluna("status", "Status").coluna("itens", "Itens", "inteiro").coluna("total", "Total", "moeda");
  // Todas as vendas do período aparecem, a cancelada com o seu status; os totais contam só as
  // que são receita.
  database::ResultadoSql r = s.consultar(
      "SELECT v.numero, v.data, v.forma_pagamento, v.status, "
      "(SELECT COUNT(*) FROM venda_itens i WHERE i.venda_id = v.id), " + centavos("v.total") +
          " FROM vendas v WHERE v.tipo = ? AND v.data >= ? AND v.data < ? ORDER BY v.numero, v.id",
      {std::string("Venda"), l.de, l.ate});
  int64_t contadas = 0;
  Decimal faturamento;
  for (const auto& v : r.linhas) {
    const Decimal total = de_centavos(v[5]);
    Json& linha = m.nova_linha();
    linha["numero"] = inteiro(v[0]);
    linha["data"] = iso(v[1]);
    linha["forma_pagamento"] = texto(v[2]);
    linha["status"] = texto(v[3]);
    linha["itens"] = inteiro(v[4]);
    linha["total"] = duas_casas(total);
    if (texto(v[3]) == "Cancelada") continue;
    ++contadas;
    faturamento += total;
  }
  m.total_inteiro("Vendas", contadas);
  m.total_moeda("Faturamento", faturamento);
  m.total_moeda("Ticket médio", contadas ? faturamento.dividir(Decimal::de_inteiro(contadas), 2) : Decimal());
  return m.resultado();
}

Json faturamento(Sessao& s, const Entrada& e, const Periodo& p) {
  const Limites l = limites(p);
  Montagem m(e);
  m.coluna("dia", "Data", "data").coluna("pdv", "PDV", "moeda").coluna("notas", "Notas de saída", "moeda")
      .coluna("servicos", "Serviços", "moeda").coluna("total", "Total", "moeda");
  // Uma consulta por origem, cada uma agrupada por dia UTC (os 10 primeiros caracteres do
  // instante gravado); o dia que tem qualquer coisa vira linha.
  database::ResultadoSql r = s.consultar(
      "SELECT substr(v.data, 1, 10) AS dia, 0, " + soma_centavos("v.total") + " FROM vendas v WHERE " +
          std::string(VENDA_CONTADA) + " AND v.data >= ? AND v.data < ? GROUP BY dia "
          "UNION ALL SELECT substr(n.data_emissao, 1, 10) AS dia, 1, " + soma_centavos("n.valor_total") +
          " FROM notas_saida n WHERE " + std::string(NOTA_SAIDA_VALIDA) +
          " AND n.data_emissao >= ? AND n.data_emissao < ? GROUP BY dia "
          "UNION ALL SELECT substr(f.data_emissao, 1, 10) AS dia, 2, " + soma_centavos("f.valor_servicos") +
          " FROM nfse_documentos f WHERE " + std::string(SERVICO_DA_OPERACAO) +
          " AND f.data_emissao >= ? AND f.data_emissao < ? GROUP BY dia",
      juntar({venda_contada(), {l.de, l.ate}, nota_saida_valida(), {l.de, l.ate},
              servico_da_operacao("Prestado"), {l.de, l.ate}}));
  std::map<std::string, std::array<Decimal, 3>> dias;
  for (const auto& v : r.linhas) dias[texto(v[0])][static_cast<size_t>(inteiro(v[1]))] += de_centavos(v[2]);
  std::array<Decimal, 3> somas{};
  for (const auto& [dia, valores] : dias) {
    Json& linha = m.nova_linha();
    linha["dia"] = dia;
    linha["pdv"] = duas_casas(valores[0]);
    linha["notas"] = duas_casas(valores[1]);
    linha["servicos"] = duas_casas(valores[2]);
    linha["total"] = duas_casas(valores[0] + valores[1] + valores[2]);
    for (size_t k = 0; k < 3; ++k) somas[k] += valores[k];
  }
  m.total_moeda("PDV", somas[0]);
  m.total_moeda("Notas de saída", somas[1]);
  m.total_moeda("Serviços", somas[2]);
  m.total_moeda("Total", somas[0] + somas[1] + somas[2]);
  return m.resultado();
}

Json curva_abc(Sessao& s, const Entrada& e, const Periodo& p) {
  const Limites l = limites(p);
  // Grupos na ordem em que aparecem: os das vendas por produto, depois os das notas. A descrição
  // é a do primeiro item visto (o de menor id: com um só MIN no SELECT, o SQLite tira as colunas
  // soltas da linha do mínimo).
  std::vector<Grupo> grupos;
  std::map<int64_t, size_t> do_produto;
  std::map<std::string, size_t> sem_produto;
  database::ResultadoSql vendidos = s.consultar(
      "SELECT i.produto_id, MIN(i.id), i.descricao, " + soma_milesimos("i.quantidade") + ", " +
          soma_centavos("i.total") + " FROM vendas v JOIN venda_itens i ON i.venda_id = v.id WHERE " +
          std::string(VENDA_CONTADA) + " AND v.data >= ? AND v.data < ? GROUP BY i.produto_id ORDER BY 2",
      juntar({venda_contada(), {l.de, l.ate}}));
  for (const auto& v : vendidos.linhas) {
    do_produto[inteiro(v[0])] = grupos.size();
    grupos.push_back({texto(v[2]), de_milesimos(v[3]), de_centavos(v[4])});
  }
  // Itens de nota sem produto (frete, montagem) agrupam pela descrição, em grupos que nunca se
  // juntam aos de produto, mesmo com a mesma descrição.
  database::ResultadoSql notas = s.consultar(
      "SELECT i.produto_id, MIN(i.id), i.descricao, " + soma_milesimos("i.quantidade") + ", " +
          soma_centavos("i.valor_total") + " FROM notas_saida n JOIN itens_nota_saida i ON i.nota_saida_id = n.id "
          "WHERE " + std::string(NOTA_SAIDA_VALIDA) + " AND n.data_emissao >= ? AND n.data_emissao < ? "
          "GROUP BY i.produto_id, CASE WHEN i.produto_id IS NULL THEN i.descricao END ORDER BY 2",
      juntar({nota_saida_valida(), {l.de, l.ate}}));
  for (const auto& v : notas.linhas) {
    std::optional<size_t> k;
    if (!nulo(v[0])) {
      if (auto it = do_produto.find(inteiro(v[0])); it != do_produto.end()) k = it->second;
      else k = do_produto[inteiro(v[0])] = grupos.size();
    } else {
      if (auto it = sem_produto.find(texto(v[2])); it != sem_produto.end()) k = it->second;
      else k = sem_produto[texto(v[2])] = grupos.size();
    }
    if (*k == grupos.size()) grupos.push_back({texto(v[2]), Decimal(), Decimal()});
    grupos[*k].quantidade += de_milesimos(v[3]);
    grupos[*k].valor += de_centavos(v[4]);
  }
  // Maior valor primeiro; no empate fica a ordem em que apareceram.
  std::stable_sort(grupos.begin(), grupos.end(), [](const Grupo& a, const Grupo& b) { return a.valor > b.valor; });
  Decimal total;
  for (const Grupo& g : grupos) total += g.valor;

  Montagem m(e);
  m.coluna("posicao", "#", "inteiro").coluna("descricao", "Produto").coluna("quantidade", "Qtd vendida", "decimal")
      .coluna("valor", "Faturamento", "moeda").coluna("participacao", "Participação", "percentual")
      .coluna("acumulada", "Acumulada", "percentual").coluna("classe", "Classe");
  // A classe compara a participação acumulada exata: acumulado/total*100 <= 80 é o mesmo que
  // acumulado*100 <= total*80, em decimal sem divisão. Com 4, 4, 4 e 3 a terceira fecha em 80
  // exatos e é A (em ponto flutuante 3 * 26,666...% passa de 80 e viraria B).
  const Decimal cem = Decimal::de_inteiro(100);
  Decimal acumulado;
  int64_t classes[3] = {0, 0, 0};
  int64_t posicao = 0;
  for (const Grupo& g : grupos) {
    acumulado += g.valor;
    const Decimal acumulado_cem = acumulado * cem;
    const char* classe = "C";
    if (!total.zero() && acumulado_cem <= total * Decimal::de_inteiro(80)) classe = "A";
    else if (!total.zero() && acumulado_cem <= total * Decimal::de_inteiro(95)) classe = "B";
    ++classes[classe[0] - 'A'];
    Json& linha = m.nova_linha();
    linha["posicao"] = ++posicao;
    linha["descricao"] = g.descricao;
    linha["quantidade"] = g.quantidade.para_double();
    linha["valor"] = duas_casas(g.valor);
    linha["participacao"] = total.zero() ? 0.0 : (g.valor * cem).dividir(total, 2).para_double();
    linha["acumulada"] = total.zero() ? 0.0 : acumulado_cem.dividir(total, 2).para_double();
    linha["classe"] = classe;
  }
  m.total_inteiro("Produtos", static_cast<int64_t>(grupos.size()));
  m.total_moeda("Faturamento", total);
  m.total_inteiro("Classe A", classes[0]);
  m.total_inteiro("Classe B", classes[1]);
  m.total_inteiro("Classe C", classes[2]);
  return m.resultado();
}

Json dre(Sessao& s, const Entrada& e, const Periodo& p) {
  const Limites l = limites(p);
  const Decimal vendas = receita_vendas(s, l);
  const Decimal notas = receita_notas(s, l);
  const Decimal servicos = soma_servicos(s, l, "Prestado", "valor_servicos");
  const Decimal iss = soma_servicos(s, l, "Prestado", "valor_iss");
  const Decimal tomados = soma_servicos(s, l, "Tomado", "valor_servicos");
  // Custo das mercadorias: a quantidade vendida de cada produto que existe vezes o custo dele
  // agora; a quantidade soma por produto no SQL e o produto é feito em decimal.
  database::ResultadoSql custos = s.consultar(
      "SELECT " + soma_milesimos("i.quantidade") + ", " + centavos("p.preco_custo") +
          " FROM vendas v JOIN venda_itens i ON i.venda_id = v.id JOIN produtos p ON p.id = i.produto_id WHERE " +
          std::string(VENDA_CONTADA) + " AND v.data >= ? AND v.data < ? GROUP BY p.id",
      juntar({venda_contada(), {l.de, l.ate}}));
  Decimal cmv;
  for (const auto& c : custos.linhas) cmv += de_milesimos(c[0]) * de_centavos(c[1]);
  const Decimal compras = soma(s, "SELECT " + soma_centavos("n.valor_total") +
                                      " FROM notas_entrada n WHERE n.status = ? AND n.data_emissao >= ? AND "
                                      "n.data_emissao < ?",
                               {std::string("Escriturada"), l.de, l.ate});

  const Decimal bruta = vendas + notas + servicos;
  const Decimal liquida = bruta - iss;
  const Decimal resultado = liquida - cmv - tomados;
  Montagem m(e);
  m.coluna("descricao", "Descrição").coluna("valor", "Valor", "moeda");
  const auto linha = [&m](const char* descricao, const Decimal& valor, bool destaque) {
    Json& l = m.nova_linha();
    l["descricao"] = descricao;
    l["valor"] = duas_casas(valor);
    l["destaque"] = destaque;
  };
  linha("Receita com vendas (PDV)", vendas, false);
  linha("Receita com notas de saída", notas, false);
  linha("Receita com serviços (NFS-e)", servicos, false);
  linha("(=) Receita bruta", bruta, true);
  linha("(−) ISS sobre serviços", -iss, false);
  linha("(=) Receita líquida", liquida, true);
  linha("(−) Custo das mercadorias vendidas", -cmv, false);
  linha("(−) Serviços tomados", -tomados, false);
  linha("(=) Resultado do período", resultado, true);
  m.total_moeda("Receita bruta", bruta);
  m.total_moeda("Resultado", resultado);
  m.total("Margem", duas_casas(liquida.zero() ? Decimal() : (resultado * Decimal::de_inteiro(100)).dividir(liquida, 2)),
          "percentual");
  m.total_moeda("Compras escrituradas", compras);
  return m.resultado();
}

}  // namespace quelta::relatorio_service::detail
