// Conferência de um boleto real: a partir da linha digitável ou do código de barras, mostra como
// o layout implementado do banco corta o campo livre, para que alguém com o boleto na mão veja
// se agência, conta e carteira que aparecem são as da conta emissora. O DV geral passa com
// qualquer campo livre; esta leitura é a única prova de que o layout de um banco está certo.
//
//   Conferencia c = conferencia::conferir("34191.09008 00000.160051 71234.570001 5 10160000015000");
//   Json mapa = conferencia::para_json(c);   // o que a operação conferir_boleto responde em `ok` true
//
// Funções puras, sem banco de dados: qualquer thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/comum/erros.hpp"
#include "core/comum/valor.hpp"

namespace quelta::boleto {

// Entrada que não é linha digitável nem código de barras.
class ConferenciaError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

struct ParteConferida {
  std::string campo;
  std::string valor;
};

struct LeituraConferida {
  std::string titulo;
  std::vector<ParteConferida> partes;
};

struct Conferencia {
  std::string codigo_barras;  // 44 dígitos
  std::string banco_codigo;   // posições 1-3
  std::string banco_nome;     // vazio quando o banco não é dos implementados
  bool implementado = false;
  bool dv_confere = false;    // DV geral (posição 5)
  // Campos da linha digitável (1, 2, 3) cujo dígito de módulo 10 não confere; vazio quando a
  // entrada foi o código de barras, que não tem esses dígitos.
  std::vector<int> campos_dv_errado;
  std::string fator;          // posições 6-9
  std::optional<Data> vencimento;  // ausente no fator 0000 (boleto sem vencimento)
  Decimal valor;              // posições 10-19 ÷ 100
  std::string campo_livre;    // posições 20-44
  std::vector<LeituraConferida> leituras;
  std::string linha_digitavel;  // formatada
  std::string procedencia;
  bool conferido_com_boleto_real = false;
};

// As funções ficam em `conferencia::` porque `conferir` do núcleo (DV geral) tem o mesmo nome.
namespace conferencia {

// Os 44 dígitos do código de barras, a partir de 44 dígitos (o próprio código) ou 47 (a linha
// digitável), com qualquer pontuação entre eles.
std::string codigo_de_barras(std::string_view entrada);

// Confere a entrada. `hoje` escolhe, entre as datas que o fator pode nomear (o fator volta a
// 1000 a cada 9000 dias), a mais próxima dele.
Conferencia conferir(std::string_view entrada, const Data& hoje = Data::hoje_local());

// O mapa da conferência, como a página o recebe: codigo_barras, banco_codigo, banco_nome,
// implementado, dv_confere, campos_dv_errado, fator, vencimento (dd/mm/aaaa, vazio sem
// vencimento), valor (número), campo_livre, leituras [{titulo, partes [{campo, valor}]}],
// linha_digitavel, procedencia, conferido_com_boleto_real.
Json para_json(const Conferencia& c);

// O que a operação conferir_boleto(numero) responde com `ok` true: o mapa da conferência.
// Falha com ConferenciaError, cuja frase a operação devolve em `erro`.
Json conferir_boleto(std::string_view numero);

}  // namespace conferencia

}  // namespace quelta::boleto
