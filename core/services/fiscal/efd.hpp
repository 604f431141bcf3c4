// Resumos da EFD do mês: o de PIS/COFINS (EFD-Contribuições) e a escolha do resumo pelo nome
// ("ciap", "icms" ou "contribuicoes"), que é o que a página pede.
//
//   Json c = fiscal::efd_contribuicoes(s, 2025, 3);   // pis_a_recolher, cofins_a_recolher...
//   Json r = fiscal::efd(s, "icms", 2025, 3);         // o mesmo que apuracao_icms
//
// Funções sem estado; a sessão dada é usada na thread de quem chama (só leitura).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/valor.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::fiscal {

// Os nomes dos resumos, na ordem das telas.
const std::vector<std::string>& relatorios_efd();
// O nome do resumo como a lista o escreve; outro nome: "Relatório EFD desconhecido: " + nome
// (SistemaInvalidoError).
const std::string& relatorio_efd(std::string_view nome);
// {competencia, receita_bruta, pis_debito, pis_credito, pis_a_recolher, cofins_debito,
// cofins_credito, cofins_a_recolher, total_a_recolher}.
Json efd_contribuicoes(database::Sessao& s, int64_t ano, int64_t mes);
// O resumo pelo nome; nome desconhecido: "Relatório EFD desconhecido: " + nome
// (SistemaInvalidoError), como a competência inválida.
Json efd(database::Sessao& s, std::string_view relatorio, int64_t ano, int64_t mes);

}  // namespace quelta::fiscal
