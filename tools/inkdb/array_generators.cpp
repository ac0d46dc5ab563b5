// Every array generator the descriptions can name. A generator defines its
// entry in its own file and adds one line here.
#include <algorithm>

#include "array_generator.h"
#include "section.h"

namespace inkdb {

// These factories are declared only here, so a definition under another name or namespace shows up
// as an unresolved symbol when linking.
ArrayGenerator LinearCurveGenerator();
ArrayGenerator GammaCurveGenerator();
ArrayGenerator CurvePointsGenerator();
ArrayGenerator ConstantGenerator();
ArrayGenerator RampGenerator();
ArrayGenerator WhiteNoiseGenerator();
ArrayGenerator BlueNoiseGenerator();
ArrayGenerator BlueNoiseTileGenerator();
ArrayGenerator HistoryThresholdsGenerator();
ArrayGenerator HistoryGatesGenerator();
ArrayGenerator EvenCodeValuesGenerator();
ArrayGenerator DarkLightLevelCountsGenerator();
ArrayGenerator DarkLightLevelsGenerator();
ArrayGenerator DarkLightCellsGenerator();
ArrayGenerator FoldedWeightsGenerator();
ArrayGenerator FoldedLevelSetsGenerator();
ArrayGenerator BayerMatrixGenerator();
ArrayGenerator VoidAndClusterMatrixGenerator();
ArrayGenerator IsotropicDitherMatrixGenerator();
ArrayGenerator ClusteredDotMatrixGenerator();
ArrayGenerator CoefficientWeightsGenerator();
ArrayGenerator CoefficientLevelSetsGenerator();
ArrayGenerator PrinterToneCurveGenerator();

// The list is built on the first call, so it does not depend on the order in which other files
// initialise their statics. Its order decides which entry wins if two share a name, and how the
// names are listed in the error message.
const std::vector<ArrayGenerator> &ArrayGenerators() {
    static const std::vector<ArrayGenerator> generators = {
        LinearCurveGenerator(),
        GammaCurveGenerator(),
        CurvePointsGenerator(),
        ConstantGenerator(),
        RampGenerator(),
        WhiteNoiseGenerator(),
        BlueNoiseGenerator(),
        BlueNoiseTileGenerator(),
        HistoryThresholdsGenerator(),
        HistoryGatesGenerator(),
        EvenCodeValuesGenerator(),
        DarkLightLevelCountsGenerator(),
        DarkLightLevelsGenerator(),
        DarkLightCellsGenerator(),
        FoldedWeightsGenerator(),
        FoldedLevelSetsGenerator(),
        BayerMatrixGenerator(),
        VoidAndClusterMatrixGenerator(),
        IsotropicDitherMatrixGenerator(),
        ClusteredDotMatrixGenerator(),
        CoefficientWeightsGenerator(),
        CoefficientLevelSetsGenerator(),
        PrinterToneCurveGenerator(),
    };
    return generators;
}

// A plain list is copied after a check of each element; an object is passed to the generator it
// names. The number of values is not checked in either case, so an empty list gives an empty
// result.
std::vector<int64_t> ArrayValues(const nlohmann::json &recipe, const std::string &where) {
    if (recipe.is_array()) {
        std::vector<int64_t> values;
        for (size_t i = 0; i < recipe.size(); ++i) {
            // A number written as 3.0 is a float to the JSON library and is refused, although its
            // value is whole.
            if (!recipe[i].is_number_integer()) {
                throw DescriptionError(where + "[" + std::to_string(i) + "]: expected an integer");
            }
            values.push_back(recipe[i].get<int64_t>());
        }
        return values;
    }
    // The key is tested before at() reads it, since at() on a missing key throws the library's own
    // exception, which carries no position in the description.
    if (!recipe.is_object() || !recipe.contains("generator") ||
        !recipe.at("generator").is_string()) {
        throw DescriptionError(where + ": expected a list of values or {\"generator\": ...}");
    }
    const std::string name = recipe.at("generator").get<std::string>();
    const auto &all = ArrayGenerators();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [&](const ArrayGenerator &g) { return name == g.name; });
    if (found == all.end()) {
        // The known names come from the same list as the search, so a new generator appears in
        // this message without further work.
        std::string known;
        for (const ArrayGenerator &g : all)
            known += std::string(known.empty() ? "" : ", ") + g.name;
        throw DescriptionError(where + ".generator: unknown generator \"" + name +
                               "\" (known: " + known + ")");
    }
    return found->generate(recipe, where);
}

}  // namespace inkdb
