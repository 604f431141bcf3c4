// Texto Unicode (UTF-8): aparar, dobrar caixa, maiúsculas/minúsculas, tirar acentos, contar e
// cortar por ponto de código. Tudo via utf8proc; nada depende do locale da máquina.
//
//   texto::dobrar("AÇÃO") == texto::dobrar("ação");   // comparação sem caixa
//   texto::sem_acentos("Pão francês") == "Pao frances";
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelta::texto {

// Tira do início e do fim os espaços do conjunto Unicode White_Space (inclui NBSP, U+2003 ...).
std::string aparar(std::string_view s);
// Dobra de caixa Unicode (para comparar sem caixa); mantém acentos.
std::string dobrar(std::string_view s);
// Chave de busca e de ordem do pt-BR: sem caixa e sem acentos ("Ângela" -> "angela"), para que
// "joao" ache "João" e "Ângela" venha antes de "Zazid". Registrada nas conexões como chave_busca.
std::string chave_busca(std::string_view s);
std::string maiusculas(std::string_view s);
std::string minusculas(std::string_view s);
// Decomposição NFKD sem as marcas combinantes ("Ação" -> "Acao").
std::string sem_acentos(std::string_view s);
// Número de pontos de código (texto inválido conta bytes inválidos como um cada).
size_t comprimento(std::string_view s);
// Os primeiros n pontos de código, sem partir um caractere.
std::string cortar(std::string_view s, size_t n);
// Verdadeiro quando s é UTF-8 válido.
bool utf8_valido(std::string_view s);
// Acrescenta s como texto JSON entre aspas (UTF-8 inválido vira U+FFFD): para respostas longas
// escritas direto, sem montar a árvore de um leitor JSON.
void acrescentar_json(std::string& saida, std::string_view s);
// Só os dígitos ASCII de s.
std::string apenas_digitos(std::string_view s);
// O inteiro de um texto feito só de dígitos ASCII, com 1 a maximo dígitos (maximo até 18, que
// cabe em 64 bits); vazio, sinal, espaço, outro caractere ou dígitos demais: ausente.
std::optional<int64_t> inteiro_de_digitos(std::string_view s, size_t maximo = 18);
// As partes de s entre os separadores, aparadas, sem as que ficam em branco ("a| |b|" -> a, b).
std::vector<std::string> partes_preenchidas(std::string_view s, char separador);

}  // namespace quelta::texto
