// Os nove relatórios de período (vendas do PDV, faturamento por dia, serviços, NFS-e/ISS por
// competência, posição e movimentações de estoque, curva ABC, documentos fiscais e a DRE), todos
// na mesma forma: título, colunas tipadas, linhas e totais tipados, para a página desenhar e
// exportar qualquer um sem conhecer o conteúdo.
//
//   Json r = relatorio_service::gerar(s, "vendas", "2026-12-01", "2026-12-15");
//   r["totais"][1];   // {"rotulo": "Faturamento", "valor": 1234.5, "tipo": "moeda"}
//
// Funções sobre a sessão dada (uma thread por vez); nenhum relatório grava nada.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/comum/data_hora.hpp"
#include "core/comum/erros.hpp"
#include "core/comum/valor.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta {

// Relatório desconhecido ou período que não se lê; o texto é a frase mostrada ao usuário.
class RelatorioInvalidoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

}  // namespace quelta

namespace quelta::relatorio_service {

struct Entrada {
  std::string chave;
  std::string rotulo;
  std::string titulo;
};

// O catálogo, na ordem da lista da página.
const std::vector<Entrada>& relatorios();
// A chave como o catálogo a escreve (aparada, sem caixa); desconhecida lança
// RelatorioInvalidoError "Relatório desconhecido: " + chave.
const Entrada& obter(std::string_view chave);

// O período lido: do começo de `inicio` ao fim de `fim`, datas UTC. Início vazio é o dia 1 do mês
// de `hoje`; fim vazio é `hoje`.
struct Periodo {
  Data inicio;
  Data fim;
};
Periodo ler_periodo(std::string_view inicio, std::string_view fim, Data hoje = Data::hoje_utc());

// Roda o relatório da chave no período e devolve {titulo, colunas, linhas, totais}.
Json gerar(database::Sessao& s, std::string_view chave, std::string_view inicio = "",
           std::string_view fim = "", Data hoje = Data::hoje_utc());

}  // namespace quelta::relatorio_service
