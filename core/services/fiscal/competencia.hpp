// A competência (mês e ano) das apurações fiscais mensais e as somas das notas do mês que as
// apurações de ICMS e de PIS/COFINS leem: itens das notas de saída válidas e das de entrada
// escrituradas. Interno das apurações (ciap, apuracao_icms, efd).
//
//   Competencia c = competencia(2025, 3);            // "03/2025"; mês 13 lança SistemaInvalidoError
//   auto d = somar_itens(s, c, Lado::Saida, {"valor_icms"});   // centavos somados no banco
//
// Funções sem estado; a sessão dada é usada na thread de quem chama.
#pragma once

#include <string>
#include <vector>

#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/comum/valor.hpp"
#include "core/services/sistema/sistema_erros.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::fiscal {

struct Competencia {
  int ano = 2000;
  int mes = 1;

  // "03/2025".
  std::string texto() const;
  // O mês anterior (dezembro do ano anterior para janeiro), sem conferir os limites.
  Competencia anterior() const;
  // Primeiro dia do mês, 00:00:00 UTC.
  Instante inicio() const;
  // Primeiro instante do mês seguinte: a competência vai de inicio() até antes dele.
  Instante fim_exclusivo() const;
  // Número de meses desde o ano zero (ano × 12 + mês), para contar parcelas.
  int64_t meses() const { return int64_t{ano} * 12 + mes; }
};

// Confere e devolve a competência: mês fora de 1..12 é "Mês inválido (use 1 a 12).", ano fora de
// 2000..2100 é "Ano inválido." (SistemaInvalidoError).
Competencia competencia(int64_t ano, int64_t mes);

enum class Lado {
  Saida,    // notas de saída cujo status não é Cancelada, Rejeitada, Denegada nem Rascunho
  Entrada,  // notas de entrada escrituradas
};

// Soma de cada coluna de dinheiro dos itens das notas do lado dado emitidas na competência, na
// ordem das colunas, exata (centavos inteiros somados no banco).
std::vector<Decimal> somar_itens(database::Sessao& s, const Competencia& c, Lado lado,
                                 const std::vector<std::string>& colunas);
// Soma do valor_total das notas de saída válidas da competência (a receita bruta).
Decimal somar_total_das_saidas(database::Sessao& s, const Competencia& c);

// Dinheiro para a página: número com 2 casas, metade para longe do zero.
Json dinheiro_json(const Decimal& d);

}  // namespace quelta::fiscal
